/*
 * Writes a file so that readers see either the old bytes or the new ones. The bytes go into a
 * marked temporary file in the target's folder, which then gets its mode, is flushed to disk when
 * durable, and is renamed over the target. WriteFileAtomically and ReplaceFileKeepingMode both go
 * through WriteWithMode; the second first requires a regular file and passes on its permission
 * bits and owner. The other functions only read a file.
 */
#include "platform/spooler/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files/DiskFull.h"
#include "platform/files/ProcessMark.h"

namespace platform {
namespace {
// Returns the folder with its trailing slash. "a.txt" gives "./" and "/x" gives "/", so the
// temporary file always lands beside the target, where the later rename can reach it.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool WriteWithMode(const std::string& path, const std::string& bytes, bool durable, mode_t mode,
                   const struct stat* owner) {
  const std::string folder = FolderOf(path);
  // What writers killed before their rename left in this folder.
  SweepAbandonedFiles(folder, kAtomicTempPrefix);
  std::string temp;
  const int fd = OpenMarkedFile(folder, kAtomicTempPrefix, temp);
  if (fd < 0) return false;
  bool ok = true;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // write may accept fewer bytes than asked, so the loop resumes at p. EINTR retries, and a zero
  // return counts as a failure so the loop cannot spin.
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) NoteFileError(errno);
    if (n <= 0)
      ok = false;
    else {
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  // The owner is kept where the system lets us (a file of another user
  // rewritten by root); a refusal is not a failure.
  if (ok && owner != nullptr && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid())) {
    (void)!::fchown(fd, owner->st_uid, owner->st_gid);
  }
  // The mode is set on the open descriptor, so the file already has its final mode when the rename
  // makes it visible under path.
  ok = ok && ::fchmod(fd, mode) == 0 && (!durable || ::fsync(fd) == 0);
  if (!ok) NoteFileError(errno);
  // close runs even after a failure so the descriptor is not leaked, and a failed close also fails
  // the write.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, bool durable) {
  return WriteWithMode(path, bytes, durable, 0644, nullptr);
}

bool ReplaceFileKeepingMode(const std::string& path, const std::string& bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Only the low twelve mode bits (permissions, setuid, setgid, sticky) are kept; the file-type
  // bits are dropped.
  return WriteWithMode(path, bytes, true, st.st_mode & 07777, &st);
}

bool FileHasContent(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) == bytes.size();
  // Nothing is allocated or read when the size already differs.
  std::string read(same ? bytes.size() : 0, '\0');
  std::size_t done = 0;
  while (same && done < read.size()) {
    const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      same = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return same && read == bytes;
}

uint64_t FileModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // A time before 1970 gives 0, the same as an unreadable file.
  return st.st_mtime < 0 ? 0 : static_cast<uint64_t>(st.st_mtime);
}

bool CanOpenFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

}  // namespace platform
