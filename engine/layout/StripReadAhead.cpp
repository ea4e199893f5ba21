/*
 * Reads the source regions of a list of strips in list order for Next. At most one read runs ahead
 * on a single worker thread, which is started on first need. Next either takes that finished read
 * under mutex_ or reads the strip itself. After each successful read, Next asks the worker for the
 * following strip. The first strip is always read on the calling thread, because asked_ starts
 * false.
 */
#include "engine/layout/StripReadAhead.h"

#include <system_error>
#include <utility>

StripReadAhead::StripReadAhead(const StripPipeline& pipeline, CI::ImageRegionDecoder& decoder,
                               std::vector<CVPI::TextureBox> strips)
    : pipeline_(pipeline), decoder_(decoder), strips_(std::move(strips)) {}

StripReadAhead::~StripReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
}

void StripReadAhead::ReadLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // done_ stops a finished read from being done twice until StartReading asks again.
    changed_.wait(lock, [this] { return stop_ || (asked_ && !done_); });
    if (stop_) return;
    const size_t index = askedIndex_;
    // The lock is dropped during the read so that the destructor can set stop_. A read in progress
    // finishes before the loop sees stop_.
    lock.unlock();
    // Only this thread touches the region until done_ is set.
    StripPipeline::Region region;
    const bool ok = pipeline_.ReadRegion(decoder_, strips_[index], region);
    lock.lock();
    ahead_ = std::move(region);
    readOk_ = ok;
    done_ = true;
    changed_.notify_all();
  }
}

bool StripReadAhead::StartReading(size_t index) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    askedIndex_ = index;
    asked_ = true;
    done_ = false;
  }
  if (!reader_.joinable()) {
    try {
      reader_ = std::thread([this] { ReadLoop(); });
    } catch (const std::system_error&) {
      // No thread to spare: the strip is read when it is asked for.
      const std::lock_guard<std::mutex> lock(mutex_);
      asked_ = false;
      return false;
    }
  }
  changed_.notify_all();
  return true;
}

bool StripReadAhead::Next(StripPipeline::Region& region) {
  if (next_ >= strips_.size()) return false;
  const size_t index = next_++;
  bool read = false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (asked_) {
    // Waits for the read that StartReading asked for. It can be the same index, since askedIndex_
    // is always next_.
    changed_.wait(lock, [this] { return done_; });
    read = readOk_;
    region = std::move(ahead_);
    ahead_ = StripPipeline::Region();
    asked_ = false;
    lock.unlock();
  } else {
    lock.unlock();
    // No read is ahead, either because this is the first strip or because no thread could be
    // started, so the strip is read here.
    read = pipeline_.ReadRegion(decoder_, strips_[index], region);
  }
  // After a failed read nothing more is asked, and later Next calls read on this thread.
  if (read && next_ < strips_.size()) StartReading(next_);
  return read;
}
