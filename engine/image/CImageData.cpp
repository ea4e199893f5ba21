/*
 * Owns a heap byte array and its length, allocated without throwing; a zero length or a failed
 * allocation leaves the buffer empty. Copies are deep, going through SetData, while moves hand the
 * array over and leave the source empty.
 */
#include "engine/image/CImageData.h"

#include <cstring>
#include <new>

#include "engine/image/CVTanuFile.h"

namespace CI {

namespace {

std::unique_ptr<uint8_t[]> Allocate(uint32_t length) {
  if (length == 0) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[length]);
}

}  // namespace

CImageData::CImageData() = default;

CImageData::CImageData(uint32_t length) : data_(Allocate(length)) { length_ = data_ ? length : 0; }

CImageData CImageData::FromFile(const std::string& utf8Path) {
  CImageData result;
  CVTanuFileIn in;
  if (!in.Open(utf8Path) || !in.FitsIn32Bits()) return result;
  const uint32_t size = in.Size();
  // An empty file also yields an empty result.
  if (size == 0) return result;
  CImageData bytes(size);
  if (bytes.Empty()) return result;
  // Anything short of reading every byte returns the empty result.
  if (!in.Read(bytes.Data(), size) || in.LastReadCount() != size) return result;
  in.Close();
  return bytes;
}

CImageData::CImageData(const CImageData& other) {
  if (!other.Empty()) SetData(other.Data(), other.Length());
}

CImageData& CImageData::operator=(const CImageData& other) {
  if (this == &other) return *this;
  if (other.Empty()) {
    Reset();
  } else {
    SetData(other.Data(), other.Length());
  }
  return *this;
}

CImageData::CImageData(CImageData&& other) noexcept
    : data_(std::move(other.data_)), length_(other.length_) {
  other.length_ = 0;
}

CImageData& CImageData::operator=(CImageData&& other) noexcept {
  if (this != &other) {
    data_ = std::move(other.data_);
    length_ = other.length_;
    other.length_ = 0;
  }
  return *this;
}

CImageData::~CImageData() = default;

void CImageData::SetData(const uint8_t* bytes, uint32_t length) {
  if (length == 0 || bytes == nullptr) return;
  // Copying the buffer onto itself does nothing.
  if (bytes == data_.get() && length == length_) return;
  // A different length needs a fresh array; the old array is kept if that allocation fails.
  if (!data_ || length_ != length) {
    auto fresh = Allocate(length);
    if (!fresh) return;
    std::memcpy(fresh.get(), bytes, length);
    data_ = std::move(fresh);
    length_ = length;
    return;
  }
  // memmove is used because bytes may point into the buffer itself.
  std::memmove(data_.get(), bytes, length);
}

void CImageData::Adopt(std::unique_ptr<uint8_t[]> bytes, uint32_t length) {
  if (length == 0 || !bytes) return;
  // The pointer is already owned by data_, so it is released from bytes to avoid two owners
  // freeing it; only the length changes.
  if (bytes.get() == data_.get()) {
    (void)bytes.release();  // already ours
    length_ = length;
    return;
  }
  data_ = std::move(bytes);
  length_ = length;
}

void CImageData::Reset() {
  data_.reset();
  length_ = 0;
}

bool CImageData::Resize(uint32_t length) {
  if (length == 0) return false;
  if (data_ && length_ == length) return true;
  // Contents are not carried over when the size changes.
  auto fresh = Allocate(length);
  if (!fresh) return false;
  data_ = std::move(fresh);
  length_ = length;
  return true;
}

bool CImageData::WriteToFile(const std::string& utf8Path) const {
  CVTanuFileOut out;
  if (!out.Open(utf8Path)) return false;
  // An empty buffer still creates an empty file.
  if (length_ > 0 && !out.Write(data_.get(), length_)) {
    out.Close();
    return false;
  }
  return out.Close();
}

}  // namespace CI
