/*
 * Installs lcms and libtiff message handlers that forward their text to the library log, tagged
 * "lcms" or "tiff"; libtiff errors and warnings share one handler.
 */
#include "engine/image/LibraryLogSetup.h"

#include <lcms2.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/message/LibraryLog.h"

namespace {

void ColorEngineMessage(cmsContext, cmsUInt32Number /*code*/, const char* text) {
  platform::LogLibraryMessage("lcms", text != nullptr ? text : "");
}

void TiffMessage(const char* module, const char* format, va_list args) {
  // Returns before formatting, so disabled logging costs no vsnprintf call.
  if (!platform::LibraryLogEnabled()) return;
  char text[1024];
  // Messages longer than 1023 characters are cut off, and the result is always null-terminated.
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = module != nullptr ? std::string(module) + ": " : std::string();
  platform::LogLibraryMessage("tiff", line + text);
}

}  // namespace

void InstallLibraryLogs() {
  static std::once_flag once;
  // call_once makes repeated or concurrent calls install the handlers just once.
  std::call_once(once, [] {
    cmsSetLogErrorHandler(ColorEngineMessage);
    TIFFSetErrorHandler(TiffMessage);
    TIFFSetWarningHandler(TiffMessage);
  });
}
