// Polls a background job (PrintPage, CreatePrintSettingList) through its
// progress command until the progress reads 100, the engine stops answering
// or the progress stalls. Used by the client and by the protocol tests.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/cli/EngineProcess.h"
#include "tools/cli/RequestExchange.h"

namespace cli {

struct PollSettings {
  int timeoutMs = 60000;  // for each reply
  int stallMs = 300000;   // progress and message unchanged this long: give up
  int intervalMs = 200;   // between polls
  // The poll document, and the one sent once cancellation was asked for
  // (a poll without the cancel member asks for it as well).
  std::string pollDocument = R"({"JKEY_PRINTER_FUNC_CANCEL":false})";
  std::string cancelDocument = R"({"JKEY_PRINTER_FUNC_CANCEL":true})";
};

// Sees the job while it is polled. Both hooks run on the polling thread.
class JobObserver {
 public:
  virtual ~JobObserver() = default;
  // Asked before every poll. Once it answered true, every later poll asks
  // for cancellation: a poll with false would withdraw the request.
  virtual bool WantsCancel() { return false; }
  // Every poll reply that decoded, the last one included.
  virtual void OnPoll(const nlohmann::json& poll, bool cancelling) {}
};

enum class JobEnd {
  kFinished,  // a poll read progress 100; its RESULT_KEY is the job's result
  kNoReply,   // a poll got no reply, or one that did not decode
  kStalled,   // progress and message unchanged for stallMs; cancellation was asked for
};

struct JobOutcome {  // NOLINT(bugprone-exception-escape): its members move without throwing
  JobEnd end = JobEnd::kNoReply;
  Reply last;                    // the last poll's reply (for kNoReply the failed one)
  bool cancelRequested = false;  // a poll asked the job to cancel
};

// The progress command that polls a job command; empty for other commands.
std::string_view PollCommandFor(std::string_view command);

// Polls with pollCommand until the job ends; observer may be null.
JobOutcome PollJob(EngineProcess& engine, std::string_view pollCommand,
                   const PollSettings& settings, JobObserver* observer = nullptr);

}  // namespace cli
