#include "platform/spooler/DriverInkSet.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/text/Utf.h"
#include "settingslink/VexTypes.h"

namespace platform {

int32_t ReadDriverInkSet(const std::string& modulePath, const std::string& printerName, const std::string& portName) {
  if (modulePath.empty()) return 0;
  void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return 0;
  int32_t ink = 0;
  auto open = reinterpret_cast<CvdmOpenFn>(::dlsym(module, "CVDM_Open"));
  auto get = reinterpret_cast<CvdmGetDataFn>(::dlsym(module, "CVDM_GetData"));
  auto close = reinterpret_cast<CvdmCloseFn>(::dlsym(module, "CVDM_Close"));
  if (open && get && close) {
    try {
      const std::u16string printer = Utf8ToUtf16(printerName);
      const std::u16string port = Utf8ToUtf16(portName);
      void* handle = nullptr;
      const int32_t opened = open(printer.c_str(), port.c_str(), 0, 0, &handle);
      if (opened == 0) {
        unsigned char block[56];
        std::memset(block, 0, sizeof(block));
        if (get(handle, kCvdmItemInkSet, block) == 0) std::memcpy(&ink, block + 32, sizeof(ink));
      }
      if (handle) close(handle);
    } catch (...) {
      ink = 0;
    }
  }
  ::dlclose(module);
  return ink;
}

}  // namespace platform
