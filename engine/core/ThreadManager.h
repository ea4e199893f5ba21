// The one background job: its command name, its document text, its thread
// and the busy flag.
#pragma once

#include <atomic>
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
  void ClearBusy() { busy_.store(false, std::memory_order_release); }
  // Waits in 400 ms sleeps until no job runs.
  void WaitIdle();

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
};
