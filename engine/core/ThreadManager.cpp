#include "engine/core/ThreadManager.h"

#include <exception>

#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "platform/process/HeapPolicy.h"

ThreadManager& ThreadManager::Instance() {
  static ThreadManager instance;
  return instance;
}

ThreadManager::~ThreadManager() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> guard(startLock_);
      if (!released_) abandoned_ = true;
      released_ = true;
    }
    startSignal_.notify_all();
    thread_.join();
  }
}

bool ThreadManager::TryMarkBusy() {
  bool expected = false;
  return busy_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

bool ThreadManager::StartJob(const std::string& commandName, const std::string& documentText) {
  if (commandName.empty() || documentText.empty()) return false;
  try {
    // The previous job has cleared busy (only the release of its freed
    // memory may follow); collect its thread before recording the next one.
    if (thread_.joinable()) thread_.join();
    commandName_ = commandName;
    documentText_ = documentText;
    {
      std::lock_guard<std::mutex> guard(startLock_);
      released_ = false;
      abandoned_ = false;
    }
    // The thread is created held: it waits for ResumeJob before running.
    thread_ = std::thread(&ThreadManager::RunJob, this);
    return true;
  } catch (const std::exception&) {
    // The thread cannot be created (std::system_error) or the request not
    // copied (std::bad_alloc): the caller logs and answers that the job did
    // not start.
    return false;
  }
}

bool ThreadManager::ResumeJob() {
  if (!thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> guard(startLock_);
    released_ = true;
  }
  startSignal_.notify_all();
  return true;
}

void ThreadManager::ClearBusy() {
  {
    std::lock_guard<std::mutex> guard(idleLock_);
    busy_.store(false, std::memory_order_release);
  }
  idleSignal_.notify_all();
}

bool ThreadManager::WaitIdleFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(idleLock_);
  return idleSignal_.wait_for(guard, limit, [this] { return !IsBusy(); });
}

void ThreadManager::WaitIdle() {
  {
    std::unique_lock<std::mutex> guard(idleLock_);
    idleSignal_.wait(guard, [this] { return !IsBusy(); });
  }
  if (thread_.joinable()) thread_.join();
}

void ThreadManager::RunJob() {
  {
    std::unique_lock<std::mutex> guard(startLock_);
    startSignal_.wait(guard, [this] { return released_; });
    if (abandoned_) return;
  }
  // What the synchronous commands before the job freed (a decode's buffers)
  // sits in the main thread's heap, which this thread does not allocate
  // from: it is given back first so that it does not add to the job's peak.
  platform::ReturnFreedMemory();
  try {
    JobErrorScope jobCodes;
    if (!commandName_.empty() && !documentText_.empty()) {
      std::unique_ptr<IPublicFunction> command = CreateCommand(commandName_);
      if (command) command->RunDocument(documentText_);
    }
  } catch (...) {
    // The thread's entry: failures of the job are reported through its
    // progress record (RunDocument already guards the command itself);
    // nothing may escape a thread.
  }
  ClearBusy();
  // The job's buffers were kept for reuse while it ran; an idle engine gives
  // them back. After busy is cleared, so a job started as soon as this one
  // reports its end is not refused; the next start collects this thread.
  platform::ReturnFreedMemory();
}
