// The one background job: its command name, its document text, its thread
// and the busy flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class ThreadManager {
 public:
  static ThreadManager& Instance();

  // Records both strings and creates the job thread, held until ResumeJob.
  bool StartJob(const std::string& commandName, const std::string& documentText);
  bool ResumeJob();

  bool IsBusy() const { return busy_.load(std::memory_order_acquire); }
  // Sets busy when it was clear; false when a job is running.
  bool TryMarkBusy();
  // Clears busy and wakes WaitIdle.
  void ClearBusy();
  // Waits until no job runs (woken when the job clears busy, so an engine
  // whose input has ended exits as soon as its job is done).
  void WaitIdle();
  // Waits at most `limit` for busy to clear; true when it is clear.
  bool WaitIdleFor(std::chrono::milliseconds limit);

 private:
  ThreadManager() = default;
  ~ThreadManager();
  void RunJob();

  std::string commandName_;
  std::string documentText_;
  std::thread thread_;
  std::mutex startLock_;
  std::condition_variable startSignal_;
  bool released_ = false;
  bool abandoned_ = false;
  std::atomic<bool> busy_{false};
  std::mutex idleLock_;
  std::condition_variable idleSignal_;
};
