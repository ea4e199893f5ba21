/*
 * Chooses the folder that holds the printer driver's settings module. Two environment overrides
 * come first, then the share folder beside the running program, then the build tree, then a
 * compiled-in install path. DriverModulePath builds the module path from that folder and rejects a
 * path too long for the module's buffer.
 */
#include "platform/spooler/DriverDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/text/Utf.h"

#ifndef QUILLOT_INSTALL_DRIVER_DIR
#define QUILLOT_INSTALL_DRIVER_DIR "/usr/local/share/quillot/drivers"
#endif

namespace platform {
namespace {

bool HoldsModule(const std::string& driverDir) {
  struct stat st {};
  return stat((driverDir + "/3/" + kDriverModuleFileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ProgramDataDriverDir() {
  char buffer[4096];
  // readlink adds no terminator, so the string is built from the returned length n.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash) + "/../share/quillot/drivers";
}

}  // namespace

std::string DriverDirectory() {
  if (const char* dir = std::getenv("QUILLOT_DRIVER_DIR"); dir && *dir) return dir;
  if (const char* data = std::getenv("QUILLOT_DATA_DIR"); data && *data)
    return std::string(data) + "/drivers";
  // The environment choices are taken without looking for the module. The program-relative and
  // build folders are taken only when <dir>/3/libcvset64.so is a regular file.
  if (std::string beside = ProgramDataDriverDir(); !beside.empty() && HoldsModule(beside))
    return beside;
#ifdef QUILLOT_BUILD_DATA_DIR
  if (std::string build = std::string(QUILLOT_BUILD_DATA_DIR) + "/drivers"; HoldsModule(build))
    return build;
#endif
  return QUILLOT_INSTALL_DRIVER_DIR;
}

std::string DriverModulePath() {
  std::string dir = DriverDirectory();
  if (dir.empty()) return {};
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string path = dir + "/3/" + kDriverModuleFileName;
  // The module receives the path as UTF-16: count its code units, not bytes.
  if (Utf8ToUtf16(path).size() > kMaxDriverModulePath) return {};
  return path;
}

}  // namespace platform
