/*
 * Thin wrappers over POSIX calls for UTF-8 paths. The file functions refuse an empty path up
 * front, and each descriptor or stream they open is close-on-exec. Errors from OverwriteFile are
 * passed to NoteFileError so that a full volume is counted. ReadRegularFile refuses anything but a
 * regular file, reads in bounded chunks and leaves its output empty for any status other than kOk.
 */
#include "platform/files/FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/files/DiskFull.h"

namespace platform {

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Actually opening the file tests the caller's real permissions. A folder can be opened read-only,
// so it is refused through fstat.
bool IsReadableFile(const std::string& path) {
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return ok;
}

bool MakeDirectory(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // mkdir also reports EEXIST when a file stands at the path; IsDirectory turns that case into
  // failure.
  return errno == EEXIST && IsDirectory(path);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // Create each prefix that ends before a separator, then the whole path.
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
       pos = path.find('/', pos + 1)) {
    if (path[pos - 1] == '/') continue;
    if (!MakeDirectory(path.substr(0, pos))) return false;
  }
  return MakeDirectory(path);
}

bool CreateNewFile(const std::string& path, bool& alreadyExists) {
  alreadyExists = false;
  if (path.empty()) return false;
  // With O_EXCL, creation and the existence check are one step, so of two racing callers only one
  // succeeds. alreadyExists is set only for EEXIST.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    alreadyExists = errno == EEXIST;
    return false;
  }
  return close(fd) == 0;
}

bool CreateOrTruncate(const std::string& path) {
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return close(fd) == 0;
}

bool OverwriteFile(const std::string& path, const void* data, uint64_t size) {
  if (path.empty()) return false;
  // Without O_CREAT a missing file fails. O_NOFOLLOW refuses a symbolic link as the last path
  // component.
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    NoteFileError(errno);
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (ok && size > 0) {
    // Each write is capped at SSIZE_MAX so the count fits in the ssize_t result; partial writes
    // advance p and loop.
    const ssize_t n = write(fd, p, static_cast<std::size_t>(std::min<uint64_t>(size, SSIZE_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) NoteFileError(errno);
    // An interrupted write was retried above without being counted. A write of zero bytes also
    // ends the loop as a failure, so the loop cannot spin forever.
    if (n <= 0) {
      ok = false;
    } else {
      p += n;
      size -= static_cast<uint64_t>(n);
    }
  }
  // What was written is given back at once when the write failed.
  if (!ok && ftruncate(fd, 0) != 0) ok = false;
  // Write errors can surface only at close, so they are noted and fail the call as well.
  if (close(fd) != 0) {
    NoteFileError(errno);
    ok = false;
  }
  return ok;
}

bool RemoveFilePath(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

std::FILE* OpenStream(const std::string& path, const std::string& mode) {
  if (path.empty() || mode.empty()) return nullptr;
  // "e" is the glibc flag for O_CLOEXEC; drop Windows-only flags such as "t".
  std::string m;
  for (char c : mode) {
    // Only these letters are kept before 'e' is appended. For example, "rt" becomes "re", and
    // "wb+" becomes "wb+e". A mode made only of other letters yields null.
    if (c == 'r' || c == 'w' || c == 'a' || c == '+' || c == 'b' || c == 'x') m.push_back(c);
  }
  if (m.empty()) return nullptr;
  m.push_back('e');
  return std::fopen(path.c_str(), m.c_str());
}

ReadStatus ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes,
                           const std::function<bool()>& cancelled) {
  bytes.clear();
  if (path.empty()) return ReadStatus::kCannotOpen;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ReadStatus::kCannotOpen;
  struct stat st {};
  ReadStatus status = ReadStatus::kOk;
  // fstat runs on the opened descriptor, so the checks describe the very file that is read.
  if (fstat(fd, &st) != 0)
    status = ReadStatus::kReadError;
  else if (!S_ISREG(st.st_mode))
    status = ReadStatus::kNotRegular;
  else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes)
    status = ReadStatus::kTooLarge;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  try {
    if (status == ReadStatus::kOk) bytes.reserve(static_cast<std::size_t>(st.st_size));
    // A file that grows while it is read stops at the bound all the same.
    while (status == ReadStatus::kOk) {
      if (cancelled && cancelled()) {
        status = ReadStatus::kCancelled;
        break;
      }
      const std::size_t old = bytes.size();
      // old never exceeds maxBytes here, because a read that passes the bound sets kTooLarge and
      // ends the loop.
      const uint64_t room = maxBytes - old;
      // The first read asks for the file's size and one byte more, so a
      // small file is read without filling a whole chunk first.
      const uint64_t expected = static_cast<uint64_t>(st.st_size) + 1;
      const std::size_t chunk = old < expected && expected - old < kChunk
                                    ? static_cast<std::size_t>(expected - old)
                                    : kChunk;
      // Asking for one byte past room detects a file that grew. With maxBytes 100 and 100 bytes
      // already read, room is 0, so one byte is requested; if it arrives, the size 101 yields
      // kTooLarge. A 100-byte file within bounds is read as 101 asked and 100 got, then 1 asked
      // and 0 got, which ends the loop.
      const std::size_t want = room < chunk ? static_cast<std::size_t>(room) + 1 : chunk;
      bytes.resize(old + want);
      const ssize_t n = read(fd, bytes.data() + old, want);
      if (n < 0 && errno == EINTR) {
        bytes.resize(old);
        continue;
      }
      if (n < 0) status = ReadStatus::kReadError;
      // After an error or end of file, the string shrinks back to the bytes actually read.
      bytes.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
      if (n == 0) break;
      if (bytes.size() > maxBytes) status = ReadStatus::kTooLarge;
    }
  } catch (const std::bad_alloc&) {
    status = ReadStatus::kReadError;
  }
  close(fd);
  // Swapping with an empty string frees the reserved memory, not only the content.
  if (status != ReadStatus::kOk) std::string().swap(bytes);
  return status;
}

const char* DescribeReadStatus(ReadStatus status) {
  switch (status) {
    case ReadStatus::kOk: return "read";
    case ReadStatus::kCannotOpen: return "cannot be opened";
    case ReadStatus::kNotRegular: return "not a regular file";
    case ReadStatus::kTooLarge: return "too large";
    case ReadStatus::kReadError: return "read error";
    case ReadStatus::kCancelled: return "cancelled";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // For example, ("a", "b") and ("a/", "b") both give "a/b".
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

// Trailing slashes are stripped from either source, except that "/" stays "/".
std::string HomeFolder() {
  std::string home;
  const char* env = std::getenv("HOME");
  if (env != nullptr && *env != '\0') {
    home = env;
  } else {
    // sysconf returns -1 when the system gives no limit; a 16384-byte buffer is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr) {
      home = result->pw_dir;
    }
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

}  // namespace platform
