#include "platform/process/HeapPolicy.h"

#include <malloc.h>

#include <cstddef>

namespace platform {

namespace {

// The largest threshold the C library accepts on 64-bit systems; larger
// buffers (a whole photograph) are still mapped and unmapped on their own.
constexpr int kHeapServedBytes = 32 * 1024 * 1024;
// Free memory at the top of the heap is kept up to this much between
// ReturnFreedMemory calls.
constexpr int kKeptFreeBytes = 1024 * 1024 * 1024;
// Less than this held free is not worth a trim: trimming walks every arena
// and gives back pages the next small job faults in again.
constexpr std::size_t kTrimAboveBytes = std::size_t{8} << 20;

}  // namespace

void KeepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kHeapServedBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  if (mallinfo2().fordblks >= kTrimAboveBytes) malloc_trim(0);
#endif
}

}  // namespace platform
