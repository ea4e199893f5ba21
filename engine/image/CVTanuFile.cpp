/*
 * Wraps POSIX file descriptors for binary reads and writes. The reader keeps its own 64-bit
 * position and reads with pread, so MeasureSize's seek to the end never moves where Read
 * continues, and LastReadCount reports the last transfer. The writer appends with write or writes
 * at an offset with pwrite, and stays failed after the first error until it is reopened.
 */
#include "engine/image/CVTanuFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/files/DiskFull.h"

namespace CI {

namespace {

// Reads up to length bytes at offset, retrying short reads; returns the count.
uint32_t ReadFully(int fd, uint64_t offset, uint8_t* out, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // Interrupted reads are retried; any other error, or the end of the file, ends the loop with
      // the count so far.
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

}  // namespace

CVTanuFileIn::~CVTanuFileIn() { Close(); }

bool CVTanuFileIn::Open(const std::string& utf8Path) {
  Close();
  if (utf8Path.empty()) return false;
  int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Directories can be opened read-only, so they are rejected here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  MeasureSize();
  return true;
}

bool CVTanuFileIn::Read(void* buffer, uint32_t length) {
  lastRead_ = 0;
  if (fd_ < 0) return false;
  if (length == 0) return true;
  lastRead_ = ReadFully(fd_, position_, static_cast<uint8_t*>(buffer), length);
  // A short read still returns true; callers compare LastReadCount with the length.
  position_ += lastRead_;
  return true;
}

uint32_t CVTanuFileIn::LastReadCount() const { return lastRead_; }

bool CVTanuFileIn::IsOpen() const { return fd_ >= 0; }

void CVTanuFileIn::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
  size_ = 0;
  // Reset to true so that a closed reader does not report an oversized file.
  fits32_ = true;
  lastRead_ = 0;
}

uint32_t CVTanuFileIn::MeasureSize() {
  if (fd_ < 0) return 0;
  off_t end = ::lseek(fd_, 0, SEEK_END);
  position_ = 0;
  if (end < 0) {
    size_ = 0;
    return 0;
  }
  const auto whole = static_cast<uint64_t>(end);
  // A 5 GiB file, for example, reports UINT32_MAX with fits32_ false.
  fits32_ = whole <= std::numeric_limits<uint32_t>::max();
  size_ = fits32_ ? static_cast<uint32_t>(whole) : std::numeric_limits<uint32_t>::max();
  return size_;
}

bool CVTanuFileIn::ReadAt(uint64_t offset, void* buffer, uint32_t length) {
  lastRead_ = 0;
  if (fd_ < 0) return false;
  position_ = offset;
  return Read(buffer, length);
}

CVTanuFileOut::~CVTanuFileOut() { Close(); }

bool CVTanuFileOut::Open(const std::string& utf8Path) {
  Close();
  // Cleared before opening, so a failed open leaves the writer unusable.
  good_ = false;
  if (utf8Path.empty()) return false;
  int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  good_ = true;
  return true;
}

bool CVTanuFileOut::Write(const void* buffer, uint32_t length) {
  return WriteAll(buffer, length, nullptr);
}

bool CVTanuFileOut::WriteAt(uint64_t offset, const void* buffer, uint32_t length) {
  return WriteAll(buffer, length, &offset);
}

bool CVTanuFileOut::WriteAll(const void* buffer, uint32_t length, const uint64_t* offset) {
  if (fd_ < 0 || !good_) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < length) {
    const ssize_t put = offset != nullptr ? ::pwrite(fd_, bytes + done, length - done,
                                                     static_cast<off_t>(*offset + done))
                                          : ::write(fd_, bytes + done, length - done);
    if (put < 0) {
      // Short writes loop for the rest; an interrupt is retried, and any other error is recorded
      // through NoteFileError and fails the stream.
      if (errno == EINTR) continue;
      platform::NoteFileError(errno);
      good_ = false;
      return false;
    }
    done += static_cast<uint32_t>(put);
  }
  return true;
}

bool CVTanuFileOut::Close() {
  // Closing a writer that is not open returns false.
  if (fd_ < 0) return false;
  if (::close(fd_) != 0) good_ = false;
  fd_ = -1;
  return good_;
}

}  // namespace CI
