// The exported entry points of the reference settings module. Each one
// catches everything: no exception crosses into the caller.
//
// Test builds may leave one export out (REFDRIVER_OMIT_<name>) or make
// instance creation answer a fixed code (REFDRIVER_CREATE_RESULT).

#include <cstring>
#include <memory>
#include <new>

#include "drivers/reference/DriverInstance.h"
#include "settingslink/VexText.h"
#include "settingslink/VexTypes.h"

// Gives each export C linkage and default visibility, which keeps it exported from the module even
// when other symbols are hidden.
#define REFDRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using refdriver::DriverInstance;

// The caller's area stores the instance pointer in its first bytes, and memcpy reads it without
// needing the area to be aligned for a pointer. A null area, or one cleared by
// VEX_DisposeInstance, yields null, which the exports answer with kBadArgument.
DriverInstance* InstanceOf(void* area) {
  if (!area) return nullptr;
  DriverInstance* instance = nullptr;
  // The area holds the instance pointer itself.
  std::memcpy(&instance, area, sizeof(instance));  // NOLINT(bugprone-sizeof-expression)
  return instance;
}

// Builds the instance behind both create exports. Under REFDRIVER_CREATE_RESULT the version is
// ignored, no instance is made and the area is left untouched.
int32_t CreateIn(void* area, int32_t version) {
  if (!area) return VexResult::kBadArgument;
#ifdef REFDRIVER_CREATE_RESULT
  (void)version;
  return REFDRIVER_CREATE_RESULT;
#else
  // Versions below kVexMinimumVersion are refused before anything is allocated.
  if (version < kVexMinimumVersion) return VexResult::kVersionRefused;
  DriverInstance* instance = new (std::nothrow) DriverInstance(version);
  // The nothrow form turns an allocation failure into a null result, reported as kOutOfMemory
  // rather than thrown.
  if (!instance) return VexResult::kOutOfMemory;
  // The area must span at least 16 bytes: all of them are zeroed before the pointer goes into the
  // first ones.
  std::memset(area, 0, 16);
  std::memcpy(area, &instance, sizeof(instance));  // NOLINT(bugprone-sizeof-expression)
  return VexResult::kOk;
#endif
}

// Every export is a C entry point of the module: no exception may cross it,
// so each one guards what it runs and answers a failure code instead.

// Runs `fn` on a bound instance unless the model injects a failure for `call`.
template <typename Fn>
int32_t OnBound(void* area, const char* call, Fn&& fn) {
  try {
    // The checks run in a fixed order: a missing instance, then an unbound one, then an injected
    // failure named after the export, and only then the call itself. Any exception from these
    // steps becomes kBadArgument.
    DriverInstance* instance = InstanceOf(area);
    if (!instance) return VexResult::kBadArgument;
    if (!instance->Bound()) return VexResult::kNotBound;
    if (int32_t injected = instance->Injected(call)) return injected;
    return fn(*instance);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}

}  // namespace

// VEX_CreateInstance and VEXPreset_CreateInstance share CreateIn, and both answer any escaping
// exception with kBadArgument.
REFDRIVER_EXPORT int32_t VEX_CreateInstance(void* area, int32_t version) {
  try {
    return CreateIn(area, version);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}

REFDRIVER_EXPORT int32_t VEXPreset_CreateInstance(void* area, int32_t version) {
  try {
    return CreateIn(area, version);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}

// Deletes the instance and zeroes the 16-byte area, so a second dispose of the same area finds a
// null pointer and returns kBadArgument instead of deleting twice.
REFDRIVER_EXPORT int32_t VEX_DisposeInstance(void* area) {
  DriverInstance* instance = InstanceOf(area);
  if (!instance) return VexResult::kBadArgument;
  delete instance;
  std::memset(area, 0, 16);
  return VexResult::kOk;
}

namespace {
// Shared by both PrinterSpecifies exports. The name is copied up to the length
// vextext::BoundedLength gives with kVexPrinterNameChars, and the code from Bind, which fills
// `type`, is returned unchanged.
int32_t Specify(void* area, VEX_PRINTERTYPEW* type, const char16_t* printerName) {
  try {
    DriverInstance* instance = InstanceOf(area);
    if (!instance || !type || !printerName) return VexResult::kBadArgument;
    const std::size_t n = vextext::BoundedLength(printerName, kVexPrinterNameChars);
    return instance->Bind(std::u16string(printerName, n), type);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
}  // namespace

REFDRIVER_EXPORT int32_t VEX_PrinterSpecifiesW(void* area, VEX_PRINTERTYPEW* type,
                                               const char16_t* printerName) {
  return Specify(area, type, printerName);
}

REFDRIVER_EXPORT int32_t VEXPreset_PrinterSpecifiesW(void* area, VEX_PRINTERTYPEW* type,
                                                     const char16_t* printerName) {
  return Specify(area, type, printerName);
}

REFDRIVER_EXPORT int32_t VEX_SetToDriver(void* area) {
  // Does no work beyond OnBound's checks, so its result reports only binding and injected
  // failures.
  return OnBound(area, "VEX_SetToDriver", [](DriverInstance&) { return VexResult::kOk; });
}

REFDRIVER_EXPORT int32_t VEX_GetDevModeW(void* area, _devicemodeW* devMode, int32_t* size) {
  return OnBound(area, "VEX_GetDevModeW",
                 [&](DriverInstance& d) { return d.GetDevMode(devMode, size); });
}

REFDRIVER_EXPORT int32_t VEX_SetDevModeW(void* area, const _devicemodeW* devMode) {
  return OnBound(area, "VEX_SetDevModeW", [&](DriverInstance& d) {
    // A null devMode is refused only after OnBound's checks, so an unbound instance still reports
    // kNotBound first; the same holds for the other pointer checks below.
    return devMode ? d.SetDevMode(*devMode) : VexResult::kBadArgument;
  });
}

REFDRIVER_EXPORT int32_t VEX_GetPrintingInfoW(void* area, VEX_PRINTINGINFW* info) {
  return OnBound(area, "VEX_GetPrintingInfoW", [&](DriverInstance& d) {
    return info ? d.GetPrintingInfo(*info) : VexResult::kBadArgument;
  });
}

// There is no dialog: the module reports it as dismissed.
REFDRIVER_EXPORT int32_t VEX_PrintDialog(void* area, int32_t* accepted) {
  return OnBound(area, "VEX_PrintDialog", [&](DriverInstance&) {
    if (accepted) *accepted = 0;
    return VexResult::kOk;
  });
}

REFDRIVER_EXPORT int32_t VEX_SetDataW(void* area, char16_t* scratch, const VEX_DATAINFW* data) {
  (void)scratch;
  // The scratch buffer is ignored; only data is passed on.
  return OnBound(area, "VEX_SetDataW", [&](DriverInstance& d) {
    return data ? d.SetData(*data) : VexResult::kBadArgument;
  });
}

REFDRIVER_EXPORT int32_t VEX_GetDataW(void* area, char16_t* scratch, VEX_DATAINFW* data) {
  (void)scratch;
  return OnBound(area, "VEX_GetDataW", [&](DriverInstance& d) {
    return data ? d.GetData(*data) : VexResult::kBadArgument;
  });
}

REFDRIVER_EXPORT int32_t VEX_GetRangeW(void* area, VEX_RANGEINFW* range) {
  return OnBound(area, "VEX_GetRangeW", [&](DriverInstance& d) {
    return range ? d.GetRange(*range) : VexResult::kBadArgument;
  });
}

// The result may be longer than the buffer; it is cut to 255 characters.
REFDRIVER_EXPORT int32_t VEX_GetStringW(void* area, char16_t* text, int32_t kind, int32_t id) {
  return OnBound(area, "VEX_GetStringW", [&](DriverInstance& d) {
    if (!text) return VexResult::kBadArgument;
    std::u16string value;
    // Only a zero code copies the value. Any other code copies an empty string and is returned as
    // is.
    int32_t code = d.GetString(kind, id, value);
    vextext::CopyToBuffer(code == 0 ? value : std::u16string(), text, kVexStringChars);
    return code;
  });
}

REFDRIVER_EXPORT int32_t VEXPreset_SelectPresetW(void* area, int32_t* index,
                                                 const CVUTIL_FILESPECW* file,
                                                 const VEX_PRESETINFW* preset) {
  (void)file;
  return OnBound(area, "VEXPreset_SelectPresetW", [&](DriverInstance& d) {
    // The file spec is ignored; the preset is chosen by preset->presetId, and `index` is passed on
    // to SelectPreset.
    return preset ? d.SelectPreset(preset->presetId, index) : VexResult::kBadArgument;
  });
}

REFDRIVER_EXPORT int32_t VEXPreset_GetPresetOfIndexW(void* area, VEX_PRESETDATAW* data,
                                                     int32_t index) {
  return OnBound(area, "VEXPreset_GetPresetOfIndexW", [&](DriverInstance& d) {
    return data ? d.GetPreset(index, *data) : VexResult::kBadArgument;
  });
}

REFDRIVER_EXPORT int32_t VEXPreset_SetPresetOfIndex(void* area, int32_t index, int32_t flags) {
  (void)flags;
  return OnBound(area, "VEXPreset_SetPresetOfIndex",
                 [&](DriverInstance& d) { return d.ApplyPreset(index); });
}

REFDRIVER_EXPORT int32_t VEXPreset_GetPresetOfPresetIDW(void* area, VEX_PRESETDATAW* data,
                                                        int32_t presetId) {
  return OnBound(area, "VEXPreset_GetPresetOfPresetIDW", [&](DriverInstance& d) {
    // The id is first turned into an index by PresetIndexOf, so lookup by id and lookup by index
    // share GetPreset.
    return data ? d.GetPreset(d.PresetIndexOf(presetId), *data) : VexResult::kBadArgument;
  });
}

#ifndef REFDRIVER_OMIT_VEXPreset_SetPresetOfPresetID
REFDRIVER_EXPORT int32_t VEXPreset_SetPresetOfPresetID(void* area, int32_t presetId,
                                                       int32_t flags) {
  (void)flags;
  return OnBound(area, "VEXPreset_SetPresetOfPresetID",
                 [&](DriverInstance& d) { return d.ApplyPreset(d.PresetIndexOf(presetId)); });
}
#endif

// Answers 1 or 0 rather than a result code. A throwaway instance at kVexDefaultVersion tries to
// bind the name, and only a zero Bind code gives 1; a null name or any exception gives 0.
REFDRIVER_EXPORT int32_t VEX_IsSupportedPrinterW(const char16_t* printerName) {
  try {
    if (!printerName) return 0;
    DriverInstance probe(kVexDefaultVersion);
    VEX_PRINTERTYPEW type{};
    const std::size_t n = vextext::BoundedLength(printerName, kVexPrinterNameChars);
    return probe.Bind(std::u16string(printerName, n), &type) == 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

#ifndef REFDRIVER_OMIT_VEX_IsSupportedUnicode
REFDRIVER_EXPORT int32_t VEX_IsSupportedUnicode() { return 1; }
#endif

// Driver data access outside a settings instance: the ink-set number.
namespace {
// Owns the instance behind a CVDM handle, so deleting the handle deletes the instance.
struct CvdmHandle {
  std::unique_ptr<DriverInstance> instance;
};
}  // namespace

// The port name and the two integers are ignored. Until *handle is set, the unique_ptrs free
// everything on each failure path, so a failing open leaves *handle null.
REFDRIVER_EXPORT int32_t CVDM_Open(const char16_t* printerName, const char16_t* portName, int32_t a,
                                   int32_t b, void** handle) {
  (void)portName;
  (void)a;
  (void)b;
  try {
    if (!printerName || !handle) return VexResult::kBadArgument;
    *handle = nullptr;
    auto h = std::make_unique<CvdmHandle>();
    h->instance = std::make_unique<DriverInstance>(kVexDefaultVersion);
    VEX_PRINTERTYPEW type{};
    const std::size_t n = vextext::BoundedLength(printerName, kVexPrinterNameChars);
    if (int32_t code = h->instance->Bind(std::u16string(printerName, n), &type)) return code;
    // The injected failure is consulted only after Bind has succeeded.
    if (int32_t injected = h->instance->Injected("CVDM_Open")) return injected;
    *handle = h.release();
    return VexResult::kOk;
  } catch (...) {
    return VexResult::kBadArgument;
  }
}

REFDRIVER_EXPORT int32_t CVDM_GetData(void* handle, int32_t item, void* block) {
  try {
    if (!handle || !block) return VexResult::kBadArgument;
    auto* h = static_cast<CvdmHandle*>(handle);
    if (int32_t injected = h->instance->Injected("CVDM_GetData")) return injected;
    // Only the ink-set item is served; other items give kNoSuchItem.
    if (item != kCvdmItemInkSet) return VexResult::kNoSuchItem;
    CVDM_DATABLOCK data{};
    // The caller's block is read, only inkSet is changed, and the whole block is written back, so
    // its other fields keep the caller's values. The block must span sizeof(CVDM_DATABLOCK) bytes.
    std::memcpy(&data, block, sizeof(data));
    data.inkSet = h->instance->Model()->inkSet;
    std::memcpy(block, &data, sizeof(data));
    return VexResult::kOk;
  } catch (...) {
    return VexResult::kBadArgument;
  }
}

REFDRIVER_EXPORT int32_t CVDM_Close(void* handle) {
  // Deleting a null handle does nothing, and the result is kOk in every case.
  delete static_cast<CvdmHandle*>(handle);
  return VexResult::kOk;
}
