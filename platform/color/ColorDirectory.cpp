/*
 * Finds ICC profile files whose header declares RGB data. ColorDirectories names the folders to
 * search, and EnumerateRgbProfiles walks each one recursively through CollectFolder. CollectFolder
 * keeps every regular file that passes HasRgbHeader, and the results are then sorted. A folder
 * that is missing or fails partway through only shortens the list, and is never reported as an
 * error.
 */
#include "platform/color/ColorDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/color/ProfileHandle.h"

namespace platform::color {
namespace {

namespace fs = std::filesystem;

// HOME is used when it is set and non-empty. Otherwise the password entry for the real user id is
// used. The result is empty when neither gives a directory, and then ColorDirectories leaves out
// the per-user folder.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return {};
}

// True when the file starts with an ICC header that declares RGB data.
bool HasRgbHeader(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char header[40] = {};
  // Files shorter than the 40 bytes read here fail the read and are rejected.
  if (!in.read(header, sizeof header)) return false;
  // Reads big-endian, which is how ICC header fields are stored. Offset 16 holds the data colour
  // space and offset 36 the file signature.
  auto u32 = [&](int offset) {
    return (uint32_t(uint8_t(header[offset])) << 24) |
           (uint32_t(uint8_t(header[offset + 1])) << 16) |
           (uint32_t(uint8_t(header[offset + 2])) << 8) | uint32_t(uint8_t(header[offset + 3]));
  };
  return u32(16) == kColorSpaceRgb && u32(36) == 0x61637370;  // 'acsp'
}

void CollectFolder(const std::string& folder, std::vector<InstalledProfile>& out) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  // An iteration error ends this folder but keeps what it already collected. A per-file error
  // (fileEc) skips only that entry.
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc) || fileEc) continue;
    const fs::path& path = it->path();
    if (!HasRgbHeader(path)) continue;
    out.push_back({path.filename().string(), path.string()});
  }
}

}  // namespace

std::vector<std::string> ColorDirectories() {
  const char* own = std::getenv("QUILLOT_COLOR_DIR");
  // The override replaces every other folder rather than adding to them.
  if (own != nullptr && *own != '\0') return {own};
  std::vector<std::string> folders;
  std::string home = HomeDirectory();
  if (!home.empty()) folders.push_back(home + "/.local/share/icc");
  folders.push_back("/usr/local/share/color/icc");
  folders.push_back("/usr/share/color/icc");
  return folders;
}

bool EnumerateRgbProfiles(std::vector<InstalledProfile>& out) {
  out.clear();
  std::vector<std::string> folders = ColorDirectories();
  if (folders.empty()) return false;
  for (const std::string& folder : folders) CollectFolder(folder, out);
  // Same-named files from different folders stay adjacent, ordered by path. For example,
  // /usr/local/share/... sorts before /usr/share/... because 'l' < 's'.
  std::sort(out.begin(), out.end(), [](const InstalledProfile& a, const InstalledProfile& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
  });
  return true;
}

}  // namespace platform::color
