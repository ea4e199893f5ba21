#include "tests/support/FailingAllocation.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define QUILLOT_TSAN_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLOT_TSAN_RUNTIME 1
#endif
#endif

namespace {

// Size from which the calling thread's next allocation is refused; 0 when
// no refusal is pending.
thread_local std::size_t t_refuseFrom = 0;
thread_local bool t_refused = false;

}  // namespace

namespace testsupport {

FailingAllocation::FailingAllocation(std::size_t minBytes) {
  t_refused = false;
  t_refuseFrom = minBytes == 0 ? 1 : minBytes;
}

FailingAllocation::~FailingAllocation() { t_refuseFrom = 0; }

bool FailingAllocation::Refused() const { return t_refused; }

bool FailingAllocation::Available() {
#ifdef QUILLOT_TSAN_RUNTIME
  return false;
#else
  return true;
#endif
}

}  // namespace testsupport

#ifndef QUILLOT_TSAN_RUNTIME
// The replaceable forms. The array, sized and nothrow forms of the standard
// library call these.
void* operator new(std::size_t size) {
  if (t_refuseFrom != 0 && size >= t_refuseFrom) {
    t_refuseFrom = 0;
    t_refused = true;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
