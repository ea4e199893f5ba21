// Runs work over the row bands of an image in parallel and joins before
// returning.
#pragma once

#include <algorithm>
#include <cstdint>

// At most this many row bands run at once.
inline constexpr int kMaxTransformBands = 16;

// Whether conversions started on this thread keep to it instead of
// spreading their bands over the worker pool (a thread that is itself one
// stage of a pipeline already shares the processor with the other stages).
bool SerialBandsOnThisThread();

// Makes the conversions of this thread run their bands on the calling
// thread for the guard's lifetime; guards nest.
class ScopedSerialBands {
 public:
  ScopedSerialBands();
  ~ScopedSerialBands();
  ScopedSerialBands(const ScopedSerialBands&) = delete;
  ScopedSerialBands& operator=(const ScopedSerialBands&) = delete;

 private:
  bool previous_;
};

// min(height, 16); 0 for no rows.
inline int BandCount(int height) { return height <= 0 ? 0 : std::min(height, kMaxTransformBands); }

// First row of band i of n over height rows (band i ends where i + 1 starts).
inline int BandStartRow(int height, int bands, int index) {
  return static_cast<int>(static_cast<int64_t>(index) * height / bands);
}

// Calls work(firstRow, rowCount) for each of BandCount(height) bands, in
// parallel unless this thread keeps its bands; every band runs even when
// another fails. work must not throw.
// True when every band returned true.
template <typename Work>
bool RunRowBands(int height, Work&& work) {
  const int bands = BandCount(height);
  const bool parallel = bands > 1 && !SerialBandsOnThisThread();
  int failures = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : failures) if (parallel)
  for (int i = 0; i < bands; ++i) {
    const int first = BandStartRow(height, bands, i);
    const int end = BandStartRow(height, bands, i + 1);
    if (!work(first, end - first)) ++failures;
  }
  return failures == 0;
}
