#include "settingslink/DriverDirectory.h"

#include <cstdlib>

#include "settingslink/VexTypes.h"

#ifndef QUILLOT_INSTALL_DRIVER_DIR
#define QUILLOT_INSTALL_DRIVER_DIR "/usr/local/share/quillot/drivers"
#endif

std::string VexDriverDirectory() {
  if (const char* dir = std::getenv("QUILLOT_DRIVER_DIR"); dir && *dir) return dir;
  if (const char* data = std::getenv("QUILLOT_DATA_DIR"); data && *data) return std::string(data) + "/drivers";
  return QUILLOT_INSTALL_DRIVER_DIR;
}

std::string VexModulePath() {
  std::string dir = VexDriverDirectory();
  if (dir.empty()) return {};
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string path = dir + "/3/" + kVexModuleFileName;
  if (path.size() > kVexMaxModulePath) return {};
  return path;
}
