/*
 * Keeps at most one engine process behind a mutex and starts it when it is first needed. Start and
 * Call both go through EnsureRunningLocked, which launches a process when none is held and counts
 * every launch after the first as a restart. Call sends one request and waits for its reply. Any
 * failed exchange discards the process through DiscardLocked, which leaves a notice that
 * TakeRestartNotice hands out once. Only a request whose engine ended, and whose caller allows a
 * retry, is sent a second time on a fresh process.
 */
#include "studio/session/EngineLink.h"

#include "tools/cli/EngineLocator.h"
#include "tools/cli/RequestExchange.h"

namespace studio {
namespace {

// How long an engine that is being discarded may take to end by itself.
constexpr int kDiscardGraceMs = 2000;
// How long an engine may take to finish its work when the link closes.
constexpr int kCloseGraceMs = 30000;

}  // namespace

uint32_t EngineReply::Code() const {
  const auto code = cli::ResultCode(document);
  // A reply without a result code reads as 0, so callers that test Code() != 0 treat it as a
  // success.
  return code ? static_cast<uint32_t>(*code) : 0u;
}

EngineLink::EngineLink(Options options) : options_(std::move(options)) {}

EngineLink::~EngineLink() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Holding the lock means no Call is in the middle of an exchange while the engine gets up to
  // kCloseGraceMs to finish.
  if (engine_) engine_->Finish(kCloseGraceMs);
}

bool EngineLink::Start(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool restarted = false;
  return EnsureRunningLocked(error, restarted);
}

bool EngineLink::EnsureRunningLocked(std::string& error, bool& restarted) {
  restarted = false;
  // A process that is already held is reused, and restarted stays false.
  if (engine_) return true;
  const std::string path = cli::LocateEngine(options_.enginePath, error);
  // LocateEngine fills error itself when it finds nothing, so only a failed start gets the extra
  // prefix below.
  if (path.empty()) return false;
  engine_ = cli::EngineProcess::Start(path, error, options_.environment);
  if (!engine_) {
    error = "the engine could not be started: " + error;
    return false;
  }
  // started_ is set by the first successful launch without touching restarts_, so only later
  // launches count as restarts.
  if (started_) {
    restarted = true;
    ++restarts_;
  }
  started_ = true;
  return true;
}

void EngineLink::DiscardLocked(const std::string& why) {
  if (!engine_) return;
  engine_->Finish(kDiscardGraceMs);
  const int signal = engine_->TerminatingSignal();
  std::string text = "The engine " + why;
  // A signal is reported only when the process was not ended by this client's own Finish.
  if (signal != 0 && !engine_->TerminatedByClient()) {
    text += " (it ended by signal " + std::to_string(signal) + ")";
  }
  // This overwrites any notice not yet taken, so only the latest discard is described.
  notice_ = text + " and was started again; work in progress there was lost.";
  engine_.reset();
}

EngineReply EngineLink::Call(std::string_view command, const nlohmann::json& document,
                             bool retryOnRestart, int timeoutMs) {
  EngineReply reply;
  // A timeoutMs of 0 or less falls back to the per-reply timeout in the link's options.
  const int wait = timeoutMs > 0 ? timeoutMs : options_.timeoutMs;
  // The document is serialised before the lock is taken, so other callers are not held up by
  // dump().
  const std::string text = document.dump();
  std::lock_guard<std::mutex> lock(mutex_);
  // There are at most two attempts. The second runs only after an ended engine was discarded with
  // retries allowed, and EnsureRunningLocked then starts a new process.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool restarted = false;
    if (!EnsureRunningLocked(reply.failure, restarted)) return reply;
    // The flag stays set across attempts, so a retry on a new engine reports the restart.
    reply.restarted = reply.restarted || restarted;
    const cli::Reply exchanged = cli::Exchange(*engine_, command, text, wait);
    if (exchanged.status == cli::ReplyStatus::kOk) {
      reply.ok = true;
      reply.document = exchanged.document;
      reply.failure.clear();
      return reply;
    }
    reply.failure = std::string(command) + ": " + cli::DescribeFailure(exchanged, wait);
    // Whatever the engine does next cannot be paired with our requests.
    if (exchanged.status == cli::ReplyStatus::kEngineEnded) {
      DiscardLocked("stopped");
    } else if (exchanged.status == cli::ReplyStatus::kNoReply) {
      DiscardLocked("did not answer " + std::string(command) + " in " + cli::FormatSeconds(wait));
    } else {
      DiscardLocked("sent a reply that could not be read");
    }
    // Only an ended engine is retried. After a missed or unreadable reply, the failure is returned
    // with that engine already discarded.
    if (!retryOnRestart || exchanged.status != cli::ReplyStatus::kEngineEnded) return reply;
  }
  return reply;
}

int EngineLink::EnginePid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The value is also -1 after a discard, until the next request starts a new process.
  return engine_ ? static_cast<int>(engine_->Pid()) : -1;
}

int EngineLink::RestartCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return restarts_;
}

std::string EngineLink::TakeRestartNotice() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string notice;
  // Swapping leaves the stored notice empty, so each notice is returned once.
  notice.swap(notice_);
  return notice;
}

}  // namespace studio
