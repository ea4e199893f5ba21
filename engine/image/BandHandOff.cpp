/*
 * Implements the slot hand-off with one mutex and one condition variable shared by both sides.
 * Every change notifies all waiters after the lock is dropped, and each wait rechecks its own
 * condition.
 */
#include "engine/image/BandHandOff.h"

BandHandOff::BandHandOff(int slots) : free_(static_cast<size_t>(slots), true) {}

int BandHandOff::AcquireFree() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (failed_) return -1;
    // Takes the lowest free index. Only a freed slot or Fail ends the wait; Close does not.
    for (size_t i = 0; i < free_.size(); ++i) {
      if (free_[i]) {
        free_[i] = false;
        return static_cast<int>(i);
      }
    }
    changed_.wait(lock);
  }
}

void BandHandOff::Push(const Band& band) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    filled_.push_back(band);
  }
  changed_.notify_all();
}

void BandHandOff::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool BandHandOff::Pop(Band& band) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !filled_.empty() || closed_; });
  // After Close, bands already pushed are still handed out before false is returned.
  if (filled_.empty()) return false;
  band = filled_.front();
  filled_.pop_front();
  return true;
}

void BandHandOff::Release(int slot) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Slot numbers outside the range are ignored.
    if (slot >= 0 && static_cast<size_t>(slot) < free_.size())
      free_[static_cast<size_t>(slot)] = true;
  }
  changed_.notify_all();
}

void BandHandOff::Fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
  }
  changed_.notify_all();
}

bool BandHandOff::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}
