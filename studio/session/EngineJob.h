// Runs one background job of the engine (PrintPage, CreatePrintSettingList)
// to its end: starts it, then polls its progress command, each poll one
// exchange of the shared EngineLink, so other requests (previews) go
// through between polls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "studio/session/EngineLink.h"

namespace studio {

struct JobProgress {
  double percent = 0;
  int messageId = 0;
};

enum class JobState {
  kFinished,    // progress reached 100; code is the job's result
  kBusy,        // the engine runs another job (4096 at the start)
  kNotStarted,  // the start was refused with another code
  kLost,        // the engine stopped answering; failure says why
  kStalled,     // the progress stayed still for stallMs (cancellation was asked for)
};

struct JobResult {
  JobState state = JobState::kLost;
  uint32_t code = 0;       // kFinished: the job's result; kNotStarted: the start's
  bool cancelled = false;  // a cancellation was asked for before the end
  std::string failure;     // kLost, kStalled
  nlohmann::json last;     // the last poll's reply
};

struct JobSettings {
  int intervalMs = 50;
  int stallMs = 300000;
  // Called after every poll; returning true asks the job to cancel (every
  // later poll asks again).
  std::function<bool(const JobProgress&)> onProgress;
};

JobResult RunEngineJob(EngineLink& engine, std::string_view command, const nlohmann::json& document,
                       const JobSettings& settings);

}  // namespace studio
