#include "studio/session/EngineJob.h"

#include <chrono>
#include <thread>

#include "engine/core/JsonKeys.h"
#include "tools/cli/JobPoller.h"
#include "tools/cli/RequestExchange.h"

namespace studio {

namespace {
// The start reply of a job the engine refuses because one runs.
constexpr uint32_t kBusy = 0x1000;
}  // namespace

JobResult RunEngineJob(EngineLink& engine, std::string_view command, const nlohmann::json& document,
                       const JobSettings& settings) {
  using Clock = std::chrono::steady_clock;
  JobResult result;
  const std::string_view pollCommand = cli::PollCommandFor(command);
  // A start is sent again to a new engine only when the job is one that
  // may run twice (it reads and writes the catalogue's own files).
  const EngineReply start =
      engine.Call(command, document, /*retryOnRestart=*/command == "CreatePrintSettingList");
  if (!start.ok) {
    result.failure = start.failure;
    return result;
  }
  if (start.Code() != 0) {
    result.state = start.Code() == kBusy ? JobState::kBusy : JobState::kNotStarted;
    result.code = start.Code();
    return result;
  }
  double lastPercent = -1;
  int lastMessage = -1;
  auto lastChange = Clock::now();
  for (;;) {
    const nlohmann::json poll = {{JKEY_PRINTER_FUNC_CANCEL, result.cancelled}};
    // A poll is never repeated on a new engine: the job died with the old one.
    const EngineReply reply = engine.Call(pollCommand, poll, /*retryOnRestart=*/false);
    if (!reply.ok) {
      result.state = JobState::kLost;
      result.failure = reply.failure;
      return result;
    }
    result.last = reply.document;
    JobProgress progress;
    progress.percent = cli::NumberMember(reply.document, JKEY_PRINTER_PROGRESS_VALUE, 0);
    progress.messageId =
        static_cast<int>(cli::NumberMember(reply.document, JKEY_PRINTER_PROGRESS_MESSAGE_ID, 0));
    if (progress.percent >= 100) {
      result.state = JobState::kFinished;
      result.code = reply.Code();
      if (settings.onProgress) settings.onProgress(progress);
      return result;
    }
    if (settings.onProgress && settings.onProgress(progress)) result.cancelled = true;
    const auto now = Clock::now();
    if (progress.percent != lastPercent || progress.messageId != lastMessage) {
      lastPercent = progress.percent;
      lastMessage = progress.messageId;
      lastChange = now;
    } else if (now - lastChange >= std::chrono::milliseconds(settings.stallMs)) {
      engine.Call(pollCommand, {{JKEY_PRINTER_FUNC_CANCEL, true}}, false);
      result.state = JobState::kStalled;
      result.cancelled = true;
      result.failure = "the job's progress stayed at " +
                       std::to_string(static_cast<int>(lastPercent)) + " % for " +
                       cli::FormatSeconds(settings.stallMs);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.intervalMs));
  }
}

}  // namespace studio
