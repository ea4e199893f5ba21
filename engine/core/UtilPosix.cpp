/*
 * Implements the engine's utilities for Linux, mostly by handing each call to a platform helper
 * and turning its result into the base class's return convention. Drawer creation and TIFF opening
 * call function pointers kept in atomics, which stay null until their setters run, so both return
 * null before then. The media installer path is read through RegistryHandler and is empty when the
 * key or the value cannot be read.
 */
#include "engine/core/UtilPosix.h"

#include <atomic>
#include <cstdio>

#include "engine/core/RegistryHandler.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"
#include "platform/process/ProcessStart.h"
#include "platform/text/Utf.h"

namespace CVPI {

std::string PosixUtil::WideToUtf8(const std::u16string& text) const {
  return platform::Utf16ToUtf8(text);
}

std::u16string PosixUtil::Utf8ToWide(const std::string& text) const {
  return platform::Utf8ToUtf16(text);
}

char PosixUtil::PathSeparator() const { return '/'; }

std::string PosixUtil::TempFolder() const { return platform::TempFolder(); }

std::string PosixUtil::TempFileName() const {
  const std::string path = platform::CreateUniqueFile(platform::TempFolder(), "qlt");
  if (path.empty()) return {};
  // Keeps the part after the last '/': "/dir/name" gives "name"; with no '/', npos + 1 wraps to 0
  // and the whole path is returned.
  return path.substr(path.rfind('/') + 1);
}

namespace {
// Atomic so that a setter and a reader on different threads do not race.
std::atomic<DrawerFactory> g_drawerFactory{nullptr};
std::atomic<TiffOpener> g_tiffOpener{nullptr};
}  // namespace

void SetDrawerFactory(DrawerFactory factory) { g_drawerFactory.store(factory); }

void SetTiffOpener(TiffOpener opener) { g_tiffOpener.store(opener); }

IDrawer* PosixUtil::CreateDrawer() const {
  const DrawerFactory factory = g_drawerFactory.load();
  return factory != nullptr ? factory() : nullptr;
}

bool PosixUtil::ThumbnailPath(const std::string& path, std::string& out) const {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  // Splits at the last dot anywhere in the path: "photo.jpg" gives "photo_thumb.jpg", and "a.b/c"
  // gives "a_thumb.b/c".
  out = path.substr(0, dot) + "_thumb" + path.substr(dot);
  return true;
}

int PosixUtil::FormatText(char* buffer, std::size_t size, const char* format,
                          std::va_list args) const {
  if (buffer == nullptr || size == 0 || format == nullptr) return -1;
  const int n = std::vsnprintf(buffer, size, format, args);
  // vsnprintf returns the length it needed, so n >= size means the text was cut: size 4 and
  // "hello" give n = 5 and so -1.
  if (n < 0 || static_cast<std::size_t>(n) >= size) return -1;
  return n;
}

int PosixUtil::LocalTime(std::time_t time, std::tm& out) const {
  return localtime_r(&time, &out) != nullptr ? 0 : -1;
}

int PosixUtil::RemoveFile(const std::string& path) const {
  return platform::RemoveFilePath(path) ? 0 : -1;
}

bool PosixUtil::IsGenericImpl() const { return false; }

std::FILE* PosixUtil::OpenCFile(const std::string& path, const std::string& mode) const {
  return platform::OpenStream(path, mode);
}

TIFF* PosixUtil::OpenTiff(const std::string& path, const std::string& mode) const {
  const TiffOpener opener = g_tiffOpener.load();
  return opener != nullptr ? opener(path, mode) : nullptr;
}

int PosixUtil::ShellOpen(const std::string& file, const std::string& parameters) const {
  return platform::ShellOpen(file, parameters);
}

int PosixUtil::RunAndWait(const std::string& file, const std::string& parameters) const {
  return platform::RunAndWait(file, parameters);
}

std::string PosixUtil::MediaInstallerPath() const {
  RegistryHandler handler(RegistryRoot::kLocalMachine);
  std::string path;
  if (handler.OpenKey("SOFTWARE\\Corvane\\CorvaneMMSTool")) {
    if (!handler.QueryString("AppPath", path)) path.clear();
  }
  handler.CloseKey();
  return path;
}

}  // namespace CVPI
