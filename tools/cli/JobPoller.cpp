/*
 * Drives a background job by sending its progress command through Exchange again and again,
 * pausing between polls. PollJob ends when a reply reports progress 100 or when a reply is missing
 * or does not decode. It also ends when the progress value and message id stay unchanged for
 * stallMs; a cancellation poll is sent first in that case. An optional observer can ask for
 * cancellation, after which every poll carries the cancel document, and it sees each decoded
 * reply.
 */
#include "tools/cli/JobPoller.h"

#include <time.h>

#include <chrono>

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

void Pause(int milliseconds) {
  // Example: 1250 ms becomes 1 s plus 250000000 ns.
  timespec delay{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal (Ctrl-C in the client) ends the pause early, so that a
  // cancellation request goes out at once.
  nanosleep(&delay, nullptr);
}

}  // namespace

std::string_view PollCommandFor(std::string_view command) {
  if (command == "PrintPage") return "ProgressForPrintPage";
  if (command == "CreatePrintSettingList") return "ProgressForPrintSettings";
  return {};
}

JobOutcome PollJob(EngineProcess& engine, std::string_view pollCommand,
                   const PollSettings& settings, JobObserver* observer) {
  JobOutcome outcome;
  bool cancelling = false;
  // Starting at -1, so a first reply reading progress 0 and message 0 (the defaults for missing
  // members) counts as a change.
  double lastProgress = -1;
  double lastMessageId = -1;
  auto lastChange = Clock::now();
  for (;;) {
    // Once the observer says true it is not asked again, and cancelling stays true.
    if (!cancelling && observer != nullptr) cancelling = observer->WantsCancel();
    outcome.cancelRequested = cancelling;
    outcome.last =
        Exchange(engine, pollCommand, cancelling ? settings.cancelDocument : settings.pollDocument,
                 settings.timeoutMs);
    if (outcome.last.status != ReplyStatus::kOk) {
      outcome.end = JobEnd::kNoReply;
      return outcome;
    }
    const nlohmann::json& poll = outcome.last.document;
    if (observer != nullptr) observer->OnPoll(poll, cancelling);
    const double progress = NumberMember(poll, "JKEY_PRINTER_PROGRESS_VALUE", 0);
    const double messageId = NumberMember(poll, "JKEY_PRINTER_PROGRESS_MESSAGE_ID", 0);
    // Progress 100 ends the job even while cancelling; outcome.last keeps that final reply.
    if (progress >= 100) {
      outcome.end = JobEnd::kFinished;
      return outcome;
    }
    const auto now = Clock::now();
    if (progress != lastProgress || messageId != lastMessageId) {
      lastProgress = progress;
      lastMessageId = messageId;
      lastChange = now;
    } else if (now - lastChange >= std::chrono::milliseconds(settings.stallMs)) {
      // Leave the engine a cancellation request before giving up on the job.
      Exchange(engine, pollCommand, settings.cancelDocument, settings.timeoutMs);
      outcome.end = JobEnd::kStalled;
      return outcome;
    }
    Pause(settings.intervalMs);
  }
}

}  // namespace cli
