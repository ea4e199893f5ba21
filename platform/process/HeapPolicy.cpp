#include "platform/process/HeapPolicy.h"

#include <malloc.h>

namespace platform {

namespace {

// The largest threshold the C library accepts on 64-bit systems; larger
// buffers (a whole photograph) are still mapped and unmapped on their own.
constexpr int kHeapServedBytes = 32 * 1024 * 1024;
// Free memory at the top of the heap is kept up to this much between
// ReturnFreedMemory calls.
constexpr int kKeptFreeBytes = 1024 * 1024 * 1024;

}  // namespace

void KeepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kHeapServedBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace platform
