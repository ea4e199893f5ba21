// Makes one allocation fail on demand, for tests that a failed allocation
// surfaces instead of being swallowed. Linking FailingAllocation.cpp into a
// test executable replaces the global operator new and delete of that
// executable with malloc and free; they behave as usual until a
// FailingAllocation object is alive on the calling thread.
#pragma once

#include <cstddef>

namespace testsupport {

// While alive, the first allocation through operator new of at least
// `minBytes` bytes on the calling thread throws std::bad_alloc; every other
// allocation succeeds. Choosing a size that only the operation's payload
// reaches (a long string, a large buffer) makes the failure land inside the
// operation, not in the small allocations of the clean-up that runs while
// the exception unwinds (the JSON library's destructor allocates, and a
// destructor must not throw). Other threads are not affected.
class FailingAllocation {
 public:
  explicit FailingAllocation(std::size_t minBytes);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the allocation was refused.
  bool Refused() const;

  // False in ThreadSanitizer builds, whose runtime owns operator new: there
  // nothing is refused and the tests that need a refusal skip.
  static bool Available();
};

}  // namespace testsupport
