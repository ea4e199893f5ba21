#include "engine/core/CommandLoop.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/ProgressRecord.h"
#include "engine/core/ReplyProtocol.h"
#include "engine/core/ThreadManager.h"
#include "platform/process/BrokenPipe.h"

namespace {

std::multimap<int, ShutdownStep>& ShutdownSteps() {
  static std::multimap<int, ShutdownStep> steps;
  return steps;
}

// Longest request token kept: 64 MiB, many times the largest document the
// front end sends (a settings list or a page of photographs is a few
// megabytes). A longer one is read to its end and dropped unanswered, so one
// oversized line cannot make the engine grow without bound.
constexpr size_t kMaxRequestBytes = 64u * 1024u * 1024u;
// A token buffer grown past this is released after its request is split.
constexpr size_t kKeptTokenCapacity = 1024u * 1024u;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the next whitespace-delimited token; false at end of input.
bool ReadToken(std::istream& in, std::string& token, bool& oversized) {
  token.clear();
  oversized = false;
  std::streambuf* buf = in.rdbuf();
  int c;
  while ((c = buf->sgetc()) != std::char_traits<char>::eof() && IsSpace(c)) buf->sbumpc();
  if (c == std::char_traits<char>::eof()) return false;
  while ((c = buf->sgetc()) != std::char_traits<char>::eof() && !IsSpace(c)) {
    if (token.size() < kMaxRequestBytes)
      token.push_back(static_cast<char>(c));
    else
      oversized = true;
    buf->sbumpc();
  }
  return true;
}

// How long a start waits for a job that has reported its end to finish
// tearing down.
constexpr std::chrono::milliseconds kEndedJobWait{2000};

// Busy is set for a new job. A job whose progress already says it ended
// (the front end has polled its result and starts the next one at once)
// may still be destroying its command object, and clears busy only after
// that: the start waits for it rather than refusing a job the front end
// has every reason to think it may start. A job still running is refused.
bool MarkBusyForNextJob(ThreadManager& threads) {
  if (threads.TryMarkBusy()) return true;
  const bool ended =
      (ProgressRecord::Instance()->Snapshot().phasesDone & ProgressPhase::kFinished) != 0;
  return ended && threads.WaitIdleFor(kEndedJobWait) && threads.TryMarkBusy();
}

int32_t HandleJobStart(const std::vector<std::string>& fields) {
  ThreadManager& threads = ThreadManager::Instance();
  if (!MarkBusyForNextJob(threads)) {
    LogErrorReason(ResultBusy, fields[0] + " refused: a job is still running");
    WriteCodeReply(ResultBusy);
    return -1;
  }
  const std::string document = fields.size() > 1 ? fields[1] : std::string();
  bool started = threads.StartJob(fields[0], document);
  if (started) {
    // Before the thread runs: a poll that follows this reply sees the new
    // job, never the previous one's finished state.
    ProgressRecord::Instance()->PrepareForJob();
    started = threads.ResumeJob();
  }
  if (started) {
    WriteCodeReply(ResultOk);
    return 0;
  }
  threads.ClearBusy();
  LogErrorReason(ResultStartFailed,
                 fields[0] + (document.empty() ? " not started: the request has no document"
                                               : " not started: the job thread did not start"));
  WriteCodeReply(ResultStartFailed);
  return -1;
}

}  // namespace

void RegisterShutdownStep(int order, ShutdownStep step) { ShutdownSteps().emplace(order, step); }

void RunShutdownSteps() {
  for (auto& [order, step] : ShutdownSteps()) {
    // One failing step must not keep the later ones (saving, removing
    // temporary files) from running.
    try {
      step();
    } catch (const std::exception& e) {
      LogErrorReason(0, std::string("a shutdown step failed: ") + e.what());
    }
  }
  ProgressRecord::Destroy();
}

int32_t RunCommandLoop(std::istream& in) {
  // A front end that closes our standard output must not end a running
  // print with it: the failed write ends the loop like the end of input.
  platform::IgnoreBrokenPipe();
  int32_t result = 0;
  std::string token;
  bool oversized = false;
  while (!ReplyStreamFailed() && ReadToken(in, token, oversized)) {
    if (oversized) continue;
    std::vector<std::string> fields = SplitRequest(token);
    if (token.capacity() > kKeptTokenCapacity) std::string().swap(token);
    if (fields.empty()) continue;
    if (IsJobCommand(fields[0])) {
      result = HandleJobStart(fields);
      continue;
    }
    std::unique_ptr<IPublicFunction> command = CreateCommand(fields[0]);
    if (!command) {
      result = -1;
      continue;
    }
    result = command->Run(fields);
  }
  ThreadManager::Instance().WaitIdle();
  RunShutdownSteps();
  return result;
}
