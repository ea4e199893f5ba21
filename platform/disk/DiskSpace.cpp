/*
 * Asks statvfs about the volume that holds a folder and returns the blocks free to unprivileged
 * users times the fragment size, both widened to 64 bits before multiplying.
 */
#include "platform/disk/DiskSpace.h"

#include <sys/statvfs.h>

namespace platform {

bool AvailableDiskBytes(const std::string& folder, uint64_t& bytes) {
  if (folder.empty()) return false;
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return false;
  bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
  return true;
}

}  // namespace platform
