#include "settingslink/VexInkSet.h"

#include "settingslink/DriverDirectory.h"
#include "settingslink/SharedObject.h"
#include "settingslink/VexText.h"
#include "settingslink/VexTypes.h"

namespace {

// One CVDM_ session: opened on construction, closed on every path out.
class CvdmSession {
 public:
  CvdmSession(CvdmOpenFn open, CvdmCloseFn close, const std::u16string& printer,
              const std::u16string& port)
      : close_(close) {
    opened_ = open(printer.c_str(), port.c_str(), 0, 0, &handle_);
  }
  ~CvdmSession() {
    if (handle_) close_(handle_);
  }
  CvdmSession(const CvdmSession&) = delete;
  CvdmSession& operator=(const CvdmSession&) = delete;

  bool Opened() const { return opened_ == 0; }
  void* Handle() const { return handle_; }

 private:
  CvdmCloseFn close_;
  void* handle_ = nullptr;
  int32_t opened_ = -1;
};

int32_t ReadInkSet(const std::string& printerName, const std::string& portName) {
  const std::string path = VexModulePath();
  if (path.empty()) return 0;
  settingslink::SharedObject module;
  if (!module.Open(path)) return 0;
  CvdmOpenFn open = nullptr;
  CvdmGetDataFn get = nullptr;
  CvdmCloseFn close = nullptr;
  // Each missing export is logged, not only the first.
  const bool hasOpen = module.Resolve("CVDM_Open", open);
  const bool hasGet = module.Resolve("CVDM_GetData", get);
  const bool hasClose = module.Resolve("CVDM_Close", close);
  if (!hasOpen || !hasGet || !hasClose) return 0;
  const CvdmSession session(open, close, vextext::ToUtf16(printerName), vextext::ToUtf16(portName));
  if (!session.Opened()) return 0;
  CVDM_DATABLOCK block{};
  if (get(session.Handle(), kCvdmItemInkSet, &block) != 0) return 0;
  return block.inkSet;
}

}  // namespace

int32_t VexReadInkSet(const std::string& printerName, const std::string& portName) {
  // Nothing leaves the library: a conversion that runs out of memory, or a
  // module that throws through its C exports, reads as no ink set.
  try {
    return ReadInkSet(printerName, portName);
  } catch (...) {
    return 0;
  }
}
