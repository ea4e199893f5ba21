// Internal to the bridge: the loaded settings module with its resolved
// entry points and the instance area passed to every instance function.
#pragma once

#include <cstdint>
#include <string>

#include "settingslink/SharedObject.h"
#include "settingslink/VexTypes.h"

namespace settingslink {

class VexModule {
 public:
  VexModule() = default;
  virtual ~VexModule();
  VexModule(const VexModule&) = delete;
  VexModule& operator=(const VexModule&) = delete;

  // Loads `path`, resolves the entry points and creates an instance in the
  // given mode (1 plain, 2 preset). Returns the load result; on failure the
  // module is left unloaded.
  int32_t Load(const std::string& path, int32_t version, int mode);
  void Unload();

  void* Instance() { return instance_; }

  VexCreateInstanceFn createInstance = nullptr;
  VexDisposeInstanceFn disposeInstance = nullptr;
  VexPrinterSpecifiesFn printerSpecifies = nullptr;
  VexSetToDriverFn setToDriver = nullptr;
  VexGetDevModeFn getDevMode = nullptr;
  VexSetDevModeFn setDevMode = nullptr;
  VexGetPrintingInfoFn getPrintingInfo = nullptr;
  VexPrintDialogFn printDialog = nullptr;
  VexSetDataFn setData = nullptr;
  VexGetDataFn getData = nullptr;
  VexGetRangeFn getRange = nullptr;
  VexGetStringFn getString = nullptr;
  VexCreateInstanceFn presetCreateInstance = nullptr;
  VexPrinterSpecifiesFn presetPrinterSpecifies = nullptr;
  VexPresetSelectFn presetSelect = nullptr;
  VexPresetGetFn presetGetOfIndex = nullptr;
  VexPresetSetFn presetSetOfIndex = nullptr;
  VexPresetGetFn presetGetOfPresetId = nullptr;
  VexPresetSetFn presetSetOfPresetId = nullptr;
  VexIsSupportedPrinterFn isSupportedPrinter = nullptr;

 private:
  void ClearAddresses();

  SharedObject library_;
  bool instanceCreated_ = false;
  alignas(8) unsigned char instance_[16] = {};
};

}  // namespace settingslink
