/*
 * Makes a uniquely named private folder with mkdtemp under $TMPDIR, or /tmp when that is unset or
 * empty, and removes it recursively in the destructor. UserCacheFolder picks a per-user cache
 * folder and creates it.
 */
#include "studio/session/WorkFolder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace studio {

namespace fs = std::filesystem;

WorkFolder::WorkFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  pattern += "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so the pattern is copied into a writable, NUL-terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string UserCacheFolder(const std::string& name) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  fs::path base;
  // Only absolute paths count: a relative XDG_CACHE_HOME or HOME is passed over, and with neither
  // the result is empty.
  if (cache != nullptr && *cache == '/') {
    base = cache;
  } else if (home != nullptr && *home == '/') {
    base = fs::path(home) / ".cache";
  } else {
    return {};
  }
  const fs::path folder = base / "quillot" / name;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Errors from create_directories are ignored. The is_directory check alone decides, so an
  // existing folder also succeeds.
  return fs::is_directory(folder, ec) ? folder.string() : std::string();
}

}  // namespace studio
