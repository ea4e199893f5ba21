/*
 * Loads the settings module, resolves its entry points and creates one instance in the 16-byte
 * instance area. Load begins with Unload, so a reload never keeps an old instance or address. Any
 * failure after opening calls Unload again, which leaves no library, no addresses and a zeroed
 * area. Unload disposes of the instance only when creation succeeded and a dispose address is
 * known, then clears the area, the addresses and the library in that order.
 */
#include "settingslink/VexModule.h"

#include <cstring>

#include "settingslink/VexTypes.h"

namespace settingslink {

VexModule::~VexModule() { Unload(); }

void VexModule::ClearAddresses() {
  createInstance = nullptr;
  disposeInstance = nullptr;
  printerSpecifies = nullptr;
  setToDriver = nullptr;
  getDevMode = nullptr;
  setDevMode = nullptr;
  getPrintingInfo = nullptr;
  printDialog = nullptr;
  setData = nullptr;
  getData = nullptr;
  getRange = nullptr;
  getString = nullptr;
  presetCreateInstance = nullptr;
  presetPrinterSpecifies = nullptr;
  presetSelect = nullptr;
  presetGetOfIndex = nullptr;
  presetSetOfIndex = nullptr;
  presetGetOfPresetId = nullptr;
  presetSetOfPresetId = nullptr;
  isSupportedPrinter = nullptr;
}

void VexModule::Unload() {
  if (instanceCreated_ && disposeInstance) {
    // A call into the loaded module, whoever built it: whatever it throws
    // stops here (Unload also runs from the destructor).
    try {
      disposeInstance(instance_);
    } catch (...) {
    }
  }
  instanceCreated_ = false;
  // Zeroed after disposal, so nothing from the old instance remains in the area.
  std::memset(instance_, 0, sizeof(instance_));
  ClearAddresses();
  library_.Close();
}

int32_t VexModule::Load(const std::string& path, int32_t version, int mode) {
  Unload();
  bool outOfMemory = false;
  if (!library_.Open(path, &outOfMemory)) {
    // Running out of memory maps to kNoConnection, the same code a module gives when it runs out
    // of memory creating its instance; any other refusal maps to kLoadFailed.
    return outOfMemory ? VexLinkResult::kNoConnection : VexLinkResult::kLoadFailed;
  }

  VexIsSupportedUnicodeFn unicode = nullptr;
  // VEX_IsSupportedUnicode is only checked for presence and is never called here; without it the
  // module is refused.
  if (!library_.Resolve("VEX_IsSupportedUnicode", unicode)) {
    Unload();
    return VexLinkResult::kModuleRefused;
  }
  // The twenty entry points, in their table order; every one is required.
  const bool all =
      library_.Resolve("VEX_CreateInstance", createInstance) &
      library_.Resolve("VEX_DisposeInstance", disposeInstance) &
      library_.Resolve("VEX_PrinterSpecifiesW", printerSpecifies) &
      library_.Resolve("VEX_SetToDriver", setToDriver) &
      library_.Resolve("VEX_GetDevModeW", getDevMode) &
      library_.Resolve("VEX_SetDevModeW", setDevMode) &
      library_.Resolve("VEX_GetPrintingInfoW", getPrintingInfo) &
      library_.Resolve("VEX_PrintDialog", printDialog) & library_.Resolve("VEX_SetDataW", setData) &
      library_.Resolve("VEX_GetDataW", getData) & library_.Resolve("VEX_GetRangeW", getRange) &
      library_.Resolve("VEX_GetStringW", getString) &
      library_.Resolve("VEXPreset_CreateInstance", presetCreateInstance) &
      library_.Resolve("VEXPreset_PrinterSpecifiesW", presetPrinterSpecifies) &
      library_.Resolve("VEXPreset_SelectPresetW", presetSelect) &
      library_.Resolve("VEXPreset_GetPresetOfIndexW", presetGetOfIndex) &
      library_.Resolve("VEXPreset_SetPresetOfIndex", presetSetOfIndex) &
      library_.Resolve("VEXPreset_GetPresetOfPresetIDW", presetGetOfPresetId) &
      library_.Resolve("VEXPreset_SetPresetOfPresetID", presetSetOfPresetId) &
      library_.Resolve("VEX_IsSupportedPrinterW", isSupportedPrinter);
  // The resolves are joined with & rather than &&, so all twenty run and each missing export is
  // logged before the refusal.
  if (!all) {
    Unload();
    return VexLinkResult::kModuleRefused;
  }
  std::memset(instance_, 0, sizeof(instance_));
  int32_t result = 0;
  // A call into the loaded module, whoever built it: whatever it throws
  // counts as a refused instance.
  try {
    // Mode 2 creates a preset instance and any other value creates a plain one; for example, mode
    // 1 calls createInstance(instance_, version).
    result =
        mode == 2 ? presetCreateInstance(instance_, version) : createInstance(instance_, version);
  } catch (...) {
    result = VexLinkResult::kException;
  }
  if (result != 0) {
    Unload();
    return result;
  }
  // Set only after success, so Unload never disposes of an instance that creation refused.
  instanceCreated_ = true;
  return 0;
}

}  // namespace settingslink
