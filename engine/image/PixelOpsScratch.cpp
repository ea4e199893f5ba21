/*
 * Recycles large byte buffers through one process-wide, mutex-guarded cache of at most kKeepCount
 * slots. Lease hands out the smallest kept buffer that is big enough, or allocates a new one.
 * Destruction or move-assignment returns a buffer to the cache through Return. DropKept empties
 * every slot.
 */
#include "engine/image/PixelOpsScratch.h"

#include <mutex>
#include <new>

namespace CI {

namespace {

struct Cache {
  std::mutex mutex;
  std::unique_ptr<uint8_t[]> buffers[ScratchBuffer::kKeepCount];
  size_t capacities[ScratchBuffer::kKeepCount] = {};
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

// A reused buffer keeps its own capacity, which may be larger than size. A size of 0 gives an
// empty lease without touching the cache.
ScratchBuffer ScratchBuffer::Lease(size_t size) {
  ScratchBuffer lease;
  if (size == 0) return lease;
  {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // The smallest kept buffer that is large enough.
    int best = -1;
    for (int i = 0; i < kKeepCount; ++i) {
      if (cache.buffers[i] && cache.capacities[i] >= size &&
          (best < 0 || cache.capacities[i] < cache.capacities[best])) {
        best = i;
      }
    }
    if (best >= 0) {
      lease.data_ = std::move(cache.buffers[best]);
      lease.capacity_ = cache.capacities[best];
      // The slot is left empty (the pointer was moved out), so two leases never share a buffer.
      cache.capacities[best] = 0;
      return lease;
    }
  }
  // Allocation happens outside the lock. nothrow makes a failed allocation an empty lease instead
  // of an exception.
  lease.data_.reset(new (std::nothrow) uint8_t[size]);
  lease.capacity_ = lease.data_ ? size : 0;
  return lease;
}

void ScratchBuffer::DropKept() {
  std::unique_ptr<uint8_t[]> dropped[kKeepCount];
  {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (int i = 0; i < kKeepCount; ++i) {
      dropped[i] = std::move(cache.buffers[i]);
      cache.capacities[i] = 0;
    }
  }
  // Freed here, outside the lock.
}

ScratchBuffer& ScratchBuffer::operator=(ScratchBuffer&& other) noexcept {
  if (this != &other) {
    // This object's current buffer goes back to the cache before it takes over the other's.
    Return();
    data_ = std::move(other.data_);
    capacity_ = other.capacity_;
    other.capacity_ = 0;
  }
  return *this;
}

ScratchBuffer::~ScratchBuffer() { Return(); }

void ScratchBuffer::Return() {
  if (!data_) return;
  // Buffers above kKeepLimit, and buffers no slot accepts, fall through to reset and are freed.
  if (capacity_ <= kKeepLimit) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // An empty slot, else replace the smallest kept buffer if this one is larger.
    int slot = -1;
    for (int i = 0; i < kKeepCount; ++i) {
      if (!cache.buffers[i]) {
        slot = i;
        break;
      }
      if (cache.capacities[i] < capacity_ &&
          (slot < 0 || cache.capacities[i] < cache.capacities[slot])) {
        slot = i;
      }
    }
    if (slot >= 0) {
      cache.buffers[slot] = std::move(data_);
      cache.capacities[slot] = capacity_;
    }
  }
  data_.reset();
  capacity_ = 0;
}

}  // namespace CI
