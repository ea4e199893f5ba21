// Large scratch buffers kept between uses. Faulting in fresh pages for an
// image-sized buffer costs more than many pixel operations on it, so the
// intermediate images of the blur and of the gray conversion are leased from
// a small process-wide cache instead of being allocated each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CI {

class ScratchBuffer {
 public:
  // A buffer of at least size bytes (contents undefined); empty when the
  // memory cannot be had.
  static ScratchBuffer Lease(size_t size);

  ScratchBuffer(ScratchBuffer&& other) noexcept = default;
  ScratchBuffer& operator=(ScratchBuffer&& other) noexcept;
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  // Hands the buffer back to the cache.
  ~ScratchBuffer();

  uint8_t* Data() const { return data_.get(); }
  bool Empty() const { return !data_; }

  // Frees the kept buffers: for work that needs none of them (a print,
  // whose peak they would add to) and the memory more than the speed of
  // the next decode.
  static void DropKept();

  // Buffers larger than this are freed instead of kept.
  static constexpr size_t kKeepLimit = size_t{64} << 20;
  // At most this many buffers are kept.
  static constexpr int kKeepCount = 2;

 private:
  ScratchBuffer() = default;
  void Return();

  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
};

}  // namespace CI
