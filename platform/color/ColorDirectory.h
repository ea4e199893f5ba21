// Where installed ICC profiles live on this system, and the RGB profiles
// found there.
#pragma once

#include <string>
#include <vector>

namespace platform::color {

// One installed profile file.
struct InstalledProfile {
  std::string name;  // file name without folder
  std::string path;  // full path
};

// The folders searched for installed profiles, in order: $QUILLOT_COLOR_DIR
// alone when set, otherwise ~/.local/share/icc, /usr/local/share/color/icc
// and /usr/share/color/icc.
std::vector<std::string> ColorDirectories();

// Every regular file below the colour folders (searched recursively) whose
// ICC header declares the RGB data colour space, sorted by file name
// (byte order, shorter prefix first; the full path breaks ties). Folders
// that do not exist are skipped; false only when no folder can be named.
bool EnumerateRgbProfiles(std::vector<InstalledProfile>& out);

}  // namespace platform::color
