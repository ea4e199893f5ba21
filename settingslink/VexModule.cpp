#include "settingslink/VexModule.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include "platform/message/LibraryLog.h"
#include "settingslink/CVexLink.h"

namespace settingslink {
namespace {

// The loader's message for the last failed call, to the library log.
void LogLoaderError() {
  const char* text = dlerror();
  if (text != nullptr) platform::LogLibraryMessage("dl", text);
}

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& out) {
  dlerror();
  void* address = dlsym(handle, name);
  out = reinterpret_cast<Fn>(address);
  if (address == nullptr) LogLoaderError();
  return address != nullptr;
}

}  // namespace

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
  std::memset(instance_, 0, sizeof(instance_));
  ClearAddresses();
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

int32_t VexModule::Load(const std::string& path, int32_t version, int mode) {
  Unload();
  errno = 0;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const int error = errno;
    LogLoaderError();
    return error == ENOMEM ? VexLinkResult::kNoConnection : VexLinkResult::kLoadFailed;
  }

  VexIsSupportedUnicodeFn unicode = nullptr;
  if (!Resolve(handle_, "VEX_IsSupportedUnicode", unicode)) {
    Unload();
    return VexLinkResult::kModuleRefused;
  }
  // The twenty entry points, in their table order; every one is required.
  const bool all =
      Resolve(handle_, "VEX_CreateInstance", createInstance) &
      Resolve(handle_, "VEX_DisposeInstance", disposeInstance) &
      Resolve(handle_, "VEX_PrinterSpecifiesW", printerSpecifies) &
      Resolve(handle_, "VEX_SetToDriver", setToDriver) &
      Resolve(handle_, "VEX_GetDevModeW", getDevMode) &
      Resolve(handle_, "VEX_SetDevModeW", setDevMode) &
      Resolve(handle_, "VEX_GetPrintingInfoW", getPrintingInfo) &
      Resolve(handle_, "VEX_PrintDialog", printDialog) & Resolve(handle_, "VEX_SetDataW", setData) &
      Resolve(handle_, "VEX_GetDataW", getData) & Resolve(handle_, "VEX_GetRangeW", getRange) &
      Resolve(handle_, "VEX_GetStringW", getString) &
      Resolve(handle_, "VEXPreset_CreateInstance", presetCreateInstance) &
      Resolve(handle_, "VEXPreset_PrinterSpecifiesW", presetPrinterSpecifies) &
      Resolve(handle_, "VEXPreset_SelectPresetW", presetSelect) &
      Resolve(handle_, "VEXPreset_GetPresetOfIndexW", presetGetOfIndex) &
      Resolve(handle_, "VEXPreset_SetPresetOfIndex", presetSetOfIndex) &
      Resolve(handle_, "VEXPreset_GetPresetOfPresetIDW", presetGetOfPresetId) &
      Resolve(handle_, "VEXPreset_SetPresetOfPresetID", presetSetOfPresetId) &
      Resolve(handle_, "VEX_IsSupportedPrinterW", isSupportedPrinter);
  if (!all) {
    Unload();
    return VexLinkResult::kModuleRefused;
  }
  std::memset(instance_, 0, sizeof(instance_));
  int32_t result = 0;
  // A call into the loaded module, whoever built it: whatever it throws
  // counts as a refused instance.
  try {
    result =
        mode == 2 ? presetCreateInstance(instance_, version) : createInstance(instance_, version);
  } catch (...) {
    result = VexLinkResult::kException;
  }
  if (result != 0) {
    Unload();
    return result;
  }
  instanceCreated_ = true;
  return 0;
}

}  // namespace settingslink
