/*
 * Starts the codec library once per process and answers questions about its loaders.
 * InitCodecLibrary routes the library's log domain into the library log and blocks untrusted
 * loaders. FindLoaderNickname and IsPhotographLoader each call it first, so either may be the
 * first call. LogCodecErrors drains the library's error buffer after a failed call.
 */
#include "platform/codec/module/CodecLibrary.h"

#include <vips/vips.h>

#include <array>
#include <mutex>
#include <string>

#include "platform/message/LibraryLog.h"

namespace platform {
namespace {

// Forwards each message to the library log under its domain, using "vips" and an empty text in
// place of null pointers.
void LogHandler(const gchar* domain, GLogLevelFlags /*level*/, const gchar* message,
                gpointer /*data*/) {
  LogLibraryMessage(domain != nullptr ? domain : "vips", message != nullptr ? message : "");
}

constexpr std::array<std::string_view, 4> kNotPhotographs = {"csvload", "matrixload", "vipsload",
                                                             "matload"};

}  // namespace

bool InitCodecLibrary() {
  static std::once_flag once;
  static bool ok = false;
  // The flag and the result are static, so every later call returns the first result without
  // retrying.
  std::call_once(once, [] {
    // Library warnings go through the library log, quiet by default.
    // Warnings and worse only; debug and information messages are dropped.
    g_log_set_handler("VIPS",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL |
                                                  G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      LogHandler, nullptr);
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    ok = VIPS_INIT("quillot") == 0;
    // Untrusted loaders are blocked only when initialisation succeeded.
    if (ok) vips_block_untrusted_set(TRUE);
  });
  return ok;
}

void LogCodecErrors() {
  const std::string_view text = vips_error_buffer();
  size_t start = 0;
  // Splits on newlines and skips empty lines; for example "a\n\nb\n" logs "a" and then "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) LogLibraryMessage("vips", text.substr(start, end - start));
    start = end + 1;
  }
  vips_error_clear();
}

std::string FindLoaderNickname(const std::string& path) {
  if (!InitCodecLibrary()) return std::string();
  const char* name = vips_foreign_find_load(path.c_str());
  if (name == nullptr) {
    LogCodecErrors();
    return std::string();
  }
  // Turns the type name the search returns into its loader nickname; empty when the class lookup
  // fails.
  const VipsObjectClass* objectClass = vips_class_find("VipsForeignLoad", name);
  if (objectClass == nullptr || objectClass->nickname == nullptr) return std::string();
  return objectClass->nickname;
}

bool IsPhotographLoader(std::string_view nickname) {
  // The fixed list is checked before initialisation, so these names are refused even when the
  // library cannot start.
  for (std::string_view excluded : kNotPhotographs) {
    if (nickname == excluded) return false;
  }
  if (!InitCodecLibrary()) return false;
  const std::string name(nickname);
  const VipsObjectClass* objectClass = vips_class_find("VipsForeignLoad", name.c_str());
  if (objectClass == nullptr) return false;
  const auto flags = VIPS_OPERATION_CLASS(objectClass)->flags;
  return (flags & (VIPS_OPERATION_UNTRUSTED | VIPS_OPERATION_BLOCKED)) == 0;
}

}  // namespace platform
