/*
 * Keeps one marked folder of this process for each system temporary folder once UseOwnTempFolder
 * has switched that on, and removes those folders at exit through a handler registered after the
 * first one is made. TempFolder checks the remembered folder on each call and makes a new one when
 * it is gone or not ours. All shared state is read and changed under one mutex. CreateUniqueFile
 * has mkstemp create the file itself.
 */
#include "platform/files/TempFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/files/DiskFull.h"
#include "platform/files/ProcessMark.h"

namespace platform {
namespace {

struct OwnFolders {
  std::mutex mutex;
  bool enabled = false;
  // Own folder by system temporary folder (the environment may change).
  std::map<std::string, std::string> made;
};

OwnFolders& Own() {
  static OwnFolders* own = new OwnFolders();  // outlives every exit handler
  return *own;
}

void RemoveOwnFolders() {
  OwnFolders& own = Own();
  std::lock_guard<std::mutex> lock(own.mutex);
  for (const auto& [system, folder] : own.made) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  own.made.clear();
}

bool IsOwnDirectory(const std::string& path) {
  struct stat st {};
  // lstat, not stat: a symbolic link in place of the folder does not count, and neither does
  // another user's folder.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

std::string SystemTempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env != nullptr && *env != '\0') ? env : "/tmp";
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string TempFolder() {
  std::string system = SystemTempFolder();
  OwnFolders& own = Own();
  std::lock_guard<std::mutex> lock(own.mutex);
  if (!own.enabled) return system;
  const auto known = own.made.find(system);
  if (known != own.made.end() && IsOwnDirectory(known->second)) return known->second + "/";
  const std::string made = MakeMarkedFolder(system, kOwnTempFolderPrefix);
  if (made.empty()) return system;
  // Registered at most once, and only after a folder exists, so a process that never gets a folder
  // adds no exit handler.
  static const bool registered = std::atexit(&RemoveOwnFolders) == 0;
  (void)registered;
  own.made[system] = made;
  return made + "/";
}

int UseOwnTempFolder() {
  {
    OwnFolders& own = Own();
    std::lock_guard<std::mutex> lock(own.mutex);
    own.enabled = true;
  }
  return SweepAbandonedTempFolders();
}

int SweepAbandonedTempFolders() {
  return SweepAbandonedFolders(SystemTempFolder(), kOwnTempFolderPrefix);
}

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix) {
  std::string pattern = folder;
  // An empty folder stays empty, so the name is relative to the current folder. For example "/tmp"
  // and "job-" give "/tmp/job-XXXXXX", and mkstemp replaces the last six characters in the buffer.
  if (!pattern.empty() && pattern.back() != '/') pattern.push_back('/');
  pattern += prefix;
  pattern += "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) {
    NoteFileError(errno);
    return {};
  }
  close(fd);
  return std::string(buffer.data());
}

}  // namespace platform
