// The engine's binary file reader and writer: raw image files, ICC profile
// files and other whole-file reads and writes. Binary mode, no newline
// translation; sizes of whole files are unsigned 32-bit. No operation throws.
#pragma once

#include <cstdint>
#include <string>

namespace CI {

class CVTanuFileIn {
 public:
  CVTanuFileIn() = default;
  CVTanuFileIn(const CVTanuFileIn&) = delete;
  CVTanuFileIn& operator=(const CVTanuFileIn&) = delete;
  virtual ~CVTanuFileIn();

  // Opens for binary reading (closing any open file first) and measures the
  // size. False for a missing file, no access or a bad path.
  virtual bool Open(const std::string& utf8Path);
  // Reads up to length bytes at the current position; a short file delivers
  // fewer bytes (see LastReadCount). False only when no file is open.
  virtual bool Read(void* buffer, uint32_t length);
  virtual uint32_t LastReadCount() const;
  virtual bool IsOpen() const;
  virtual void Close();
  // Size of the open file (end minus start), kept for Size(). Files over
  // 4 GiB are outside the format: the result saturates at UINT32_MAX and
  // FitsIn32Bits() turns false.
  virtual uint32_t MeasureSize();
  // Seeks to the absolute offset and reads; false when no file is open.
  // Offsets are 64-bit so that rectangles of large temporary files work.
  virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t length);

  uint32_t Size() const { return size_; }
  bool FitsIn32Bits() const { return fits32_; }

 private:
  int fd_ = -1;
  uint64_t position_ = 0;
  uint32_t size_ = 0;
  bool fits32_ = true;
  uint32_t lastRead_ = 0;
};

class CVTanuFileOut {
 public:
  CVTanuFileOut() = default;
  CVTanuFileOut(const CVTanuFileOut&) = delete;
  CVTanuFileOut& operator=(const CVTanuFileOut&) = delete;
  virtual ~CVTanuFileOut();

  // Creates or truncates the file for binary writing. False when it cannot
  // be created (missing folder, no access).
  virtual bool Open(const std::string& utf8Path);
  // Appends length bytes; true when the stream is still good afterwards.
  // Once a write has failed the stream stays failed.
  virtual bool Write(const void* buffer, uint32_t length);
  // Writes length bytes at the absolute offset, leaving the append
  // position alone (a gap before it reads as zeros); failures as Write.
  virtual bool WriteAt(uint64_t offset, const void* buffer, uint32_t length);
  // Closes the file; true when the stream was good and the close succeeded
  // (a failed close marks the stream failed).
  virtual bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  bool Good() const { return good_; }

 private:
  // Writes all length bytes, at offset when there is one, else appended;
  // retries interrupted and short writes, and marks the stream failed on
  // an error.
  bool WriteAll(const void* buffer, uint32_t length, const uint64_t* offset);

  int fd_ = -1;
  bool good_ = false;
};

}  // namespace CI
