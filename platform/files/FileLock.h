// An advisory lock on a lock file, for read-modify-write of a file that
// several processes share (the catalogue's cache files, which two front ends
// with an engine each may extend at the same time). Every writer takes the
// lock, re-reads the shared file under it, writes its change and releases
// it; readers need no lock, since each write replaces the file atomically.
// The lock is released when the object is destroyed or the process ends.
#pragma once

#include <string>

namespace platform {

class FileLock {
 public:
  // Creates lockPath when missing and waits until the lock is held; Held()
  // is false when the file cannot be created or locked.
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
