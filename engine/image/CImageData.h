// An owned byte buffer: decoded pixels, ICC profile bytes or any whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace CI {

class CImageData {
 public:
  // Empty: length 0, no data.
  CImageData();
  // A buffer of length bytes, contents undefined until written.
  explicit CImageData(uint32_t length);
  // The whole file (a raw image file, a profile, ...); stays empty when the
  // file cannot be opened or read completely.
  static CImageData FromFile(const std::string& utf8Path);

  CImageData(const CImageData& other);  // deep copy
  CImageData& operator=(const CImageData& other);
  CImageData(CImageData&& other) noexcept;
  CImageData& operator=(CImageData&& other) noexcept;
  virtual ~CImageData();

  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }
  uint32_t Length() const { return length_; }
  bool Empty() const { return !data_ || length_ == 0; }

  // Copies length bytes from bytes into the buffer (reallocated only when its
  // size differs). Nothing happens when length is 0.
  void SetData(const uint8_t* bytes, uint32_t length);
  // Takes ownership of bytes (allocated with new[]); nothing happens when
  // length is 0.
  void Adopt(std::unique_ptr<uint8_t[]> bytes, uint32_t length);
  // Drops the contents; the object is empty afterwards.
  void Reset();
  // Makes the buffer exactly length bytes, keeping the current allocation
  // when the size is unchanged; contents undefined. False when length is 0.
  bool Resize(uint32_t length);

  // Creates (or truncates) the file and writes the length bytes; true when
  // the file opened and every byte was written.
  bool WriteToFile(const std::string& utf8Path) const;

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint32_t length_ = 0;
};

}  // namespace CI
