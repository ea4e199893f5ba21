// Hands row bands from the thread that reads them (the decoder of a file
// format, which must stay on one thread) to the thread that resamples,
// converts and stores them, so that reading the next band overlaps with
// processing the last one. A fixed number of band buffers ("slots") go
// round: the reader takes a free slot, fills it and pushes it; the
// processor pops it, works on it and frees it. Either side can stop the
// other: the reader by closing (no more bands), the processor by failing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class BandHandOff {
 public:
  // One filled slot: its index, the source rows in it and the output rows
  // they make.
  struct Band {
    int slot = 0;
    int32_t sourceRows = 0;
    int32_t outputRows = 0;
  };

  explicit BandHandOff(int slots);

  // Reader side. A free slot, waiting for one; -1 once the processor has failed.
  int AcquireFree();
  // Passes a filled slot on.
  void Push(const Band& band);
  // No more bands will come.
  void Close();

  // Processor side. The next filled band, waiting for it; false once the
  // reader has closed and every band has been taken.
  bool Pop(Band& band);
  // The slot is free again.
  void Release(int slot);
  // Processing failed: the reader stops at its next AcquireFree.
  void Fail();

  bool Failed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> free_;
  std::deque<Band> filled_;
  bool closed_ = false;
  bool failed_ = false;
};
