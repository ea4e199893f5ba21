/*
 * Loads the driver's settings module for a single query and resolves its three entry points. It
 * opens the module with the printer and port names converted to UTF-16, reads the ink-set item,
 * closes the handle and unloads the module. Any failure along the way yields 0.
 */
#include "platform/spooler/DriverInkSet.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/message/LibraryLog.h"
#include "platform/text/Utf.h"
#include "settingslink/VexTypes.h"

namespace platform {
namespace {

// The loader's message for the last failed call, to the library log.
void LogLoaderError() {
  const char* text = ::dlerror();
  if (text != nullptr) LogLibraryMessage("dl", text);
}

void* Resolve(void* module, const char* name) {
  ::dlerror();
  void* address = ::dlsym(module, name);
  if (address == nullptr) LogLoaderError();
  return address;
}

}  // namespace

int32_t ReadDriverInkSet(const std::string& modulePath, const std::string& printerName, const std::string& portName) {
  if (modulePath.empty()) return 0;
  void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    LogLoaderError();
    return 0;
  }
  int32_t ink = 0;
  auto open = reinterpret_cast<CvdmOpenFn>(Resolve(module, "CVDM_Open"));
  auto get = reinterpret_cast<CvdmGetDataFn>(Resolve(module, "CVDM_GetData"));
  auto close = reinterpret_cast<CvdmCloseFn>(Resolve(module, "CVDM_Close"));
  if (open && get && close) {
    // An exception from the conversions or the module calls is caught, so dlclose below still runs
    // and 0 is returned.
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
      // close runs whenever open set a handle, even if open reported failure.
      if (handle) close(handle);
    } catch (...) {
      ink = 0;
    }
  }
  ::dlclose(module);
  return ink;
}

}  // namespace platform
