#include "tools/cli/JobRunner.h"

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <iostream>

#include "tools/cli/CliOptions.h"
#include "tools/cli/ProgressBar.h"
#include "tools/cli/RequestExchange.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// Catches the first Ctrl-C while a job runs; the handler resets itself, so a
// second Ctrl-C ends the client the usual way. The previous handling is
// restored on destruction.
class InterruptGuard {
 public:
  InterruptGuard() {
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
  }
  ~InterruptGuard() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

void Pause(int milliseconds) {
  timespec delay{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interruption (Ctrl-C) ends the pause early, so the cancel poll goes out at once.
  nanosleep(&delay, nullptr);
}

const char* PollDocument(bool cancel) {
  return cancel ? R"({"JKEY_PRINTER_FUNC_CANCEL":true})"
                : R"({"JKEY_PRINTER_FUNC_CANCEL":false})";
}

}  // namespace

std::string_view PollCommandFor(std::string_view command) {
  if (command == "PrintPage") return "ProgressForPrintPage";
  if (command == "CreatePrintSettingList") return "ProgressForPrintSettings";
  return {};
}

int RunJob(EngineProcess& engine, std::string_view command, const std::string& documentText,
           const JobSettings& settings) {
  const std::string_view pollCommand = PollCommandFor(command);
  // Installed before the start, so that a Ctrl-C at any moment of the job
  // becomes a cancellation request.
  InterruptGuard interruptGuard;
  const Reply start = Exchange(engine, command, documentText, settings.timeoutMs);
  if (start.status != ReplyStatus::kOk) {
    std::cerr << "quillot-cli: " << command << ": " << DescribeFailure(start, settings.timeoutMs)
              << '\n';
    return kExitNoReply;
  }
  const auto startCode = ResultCode(start.document);
  if (!startCode || *startCode != 0) {
    PrintDocument(std::cout, start.document);
    const bool busy = startCode && *startCode == 4096;
    std::cerr << "quillot-cli: " << command << " was not started ("
              << (busy ? "another job is running" : "the job could not start") << ")\n";
    return kExitFailed;
  }

  ProgressBar bar;
  bool cancelling = false;
  double lastProgress = -1;
  double lastMessageId = -1;
  auto lastChange = Clock::now();
  for (;;) {
    if (g_interrupted && !cancelling) {
      // Every later poll repeats the request: a poll with false would withdraw it.
      cancelling = true;
      bar.Clear();
      std::cerr << "quillot-cli: asking the job to cancel (Ctrl-C again to quit at once)\n";
    }
    const Reply poll = Exchange(engine, pollCommand, PollDocument(cancelling), settings.timeoutMs);
    if (poll.status != ReplyStatus::kOk) {
      bar.Clear();
      std::cerr << "quillot-cli: " << pollCommand << ": "
                << DescribeFailure(poll, settings.timeoutMs) << '\n';
      return kExitNoReply;
    }
    const double progress = NumberMember(poll.document, "JKEY_PRINTER_PROGRESS_VALUE", 0);
    const double messageId = NumberMember(poll.document, "JKEY_PRINTER_PROGRESS_MESSAGE_ID", 0);
    bar.Show(progress, static_cast<int>(messageId), cancelling);
    if (progress >= 100) {
      bar.Clear();
      PrintDocument(std::cout, poll.document);
      const auto code = ResultCode(poll.document);
      return code && *code == 0 ? kExitOk : kExitFailed;
    }
    const auto now = Clock::now();
    if (progress != lastProgress || messageId != lastMessageId) {
      lastProgress = progress;
      lastMessageId = messageId;
      lastChange = now;
    } else if (now - lastChange >= std::chrono::milliseconds(settings.stallMs)) {
      bar.Clear();
      PrintDocument(std::cout, poll.document);
      std::cerr << "quillot-cli: the job's progress stayed at " << progress << " for "
                << FormatSeconds(settings.stallMs) << "; giving up (see --stall)\n";
      // Leave the engine a cancellation request before its input is closed.
      Exchange(engine, pollCommand, PollDocument(true), settings.timeoutMs);
      return kExitNoReply;
    }
    Pause(settings.intervalMs);
  }
}

}  // namespace cli
