#include "tools/cli/JobRunner.h"

#include <signal.h>

#include <csignal>
#include <iostream>

#include "tools/cli/CliOptions.h"
#include "tools/cli/FailureReport.h"
#include "tools/cli/ProgressBar.h"
#include "tools/cli/RequestExchange.h"

namespace cli {
namespace {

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

// Shows the job on the terminal and turns the first Ctrl-C into a
// cancellation request.
class TerminalView : public JobObserver {
 public:
  bool WantsCancel() override {
    if (g_interrupted == 0) return false;
    bar_.Clear();
    std::cerr << "quillot-cli: asking the job to cancel (Ctrl-C again to quit at once)\n";
    return true;
  }
  void OnPoll(const nlohmann::json& poll, bool cancelling) override {
    const double progress = NumberMember(poll, "JKEY_PRINTER_PROGRESS_VALUE", 0);
    const double messageId = NumberMember(poll, "JKEY_PRINTER_PROGRESS_MESSAGE_ID", 0);
    bar_.Show(progress, static_cast<int>(messageId), cancelling);
  }
  void Clear() { bar_.Clear(); }

 private:
  ProgressBar bar_;
};

}  // namespace

int RunJob(EngineProcess& engine, std::string_view command, const std::string& documentText,
           const JobSettings& settings) {
  const std::string_view pollCommand = PollCommandFor(command);
  // Installed before the start, so that a Ctrl-C at any moment of the job
  // becomes a cancellation request.
  InterruptGuard interruptGuard;
  engine.TakeErrorLines();  // from here on the engine's lines are the job's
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
    ReportFailedReply(std::cerr, command, startCode.value_or(-1), engine);
    return kExitFailed;
  }

  TerminalView view;
  const JobOutcome outcome = PollJob(engine, pollCommand, settings, &view);
  view.Clear();
  switch (outcome.end) {
    case JobEnd::kNoReply:
      std::cerr << "quillot-cli: " << pollCommand << ": "
                << DescribeFailure(outcome.last, settings.timeoutMs) << '\n';
      return kExitNoReply;
    case JobEnd::kFinished: {
      PrintDocument(std::cout, outcome.last.document);
      const auto code = ResultCode(outcome.last.document);
      if (!code || *code != 0) ReportFailedReply(std::cerr, command, code.value_or(-1), engine);
      if (outcome.cancelRequested) {
        std::cerr << "quillot-cli: " << command << " ended after it was asked to cancel\n";
        return kExitCancelled;
      }
      return code && *code == 0 ? kExitOk : kExitFailed;
    }
    case JobEnd::kStalled:
      PrintDocument(std::cout, outcome.last.document);
      std::cerr << "quillot-cli: the job's progress stayed at "
                << NumberMember(outcome.last.document, "JKEY_PRINTER_PROGRESS_VALUE", 0) << " for "
                << FormatSeconds(settings.stallMs) << "; giving up (see --stall)\n";
      return kExitNoReply;
  }
  return kExitNoReply;
}

}  // namespace cli
