/*
 * Runs an engine binary as a child process through cli::EngineProcess and talks to it one line at
 * a time. Requests are built by cli::EncodeRequest, and replies are percent-decoded and then
 * parsed into JsonParameter documents. If the process cannot start or a write fails, an exception
 * is thrown. Timeouts, end of output and lines that cannot be decoded all come back as an empty
 * optional. PollUntilDone hands its loop to cli::PollJob and parses only the last poll's line.
 */
#include "tests/support/RenderhostProcess.h"

#include <stdexcept>

#include "tools/cli/JobPoller.h"
#include "tools/cli/RequestExchange.h"
#include "tools/cli/WireFormat.h"

namespace testsupport {
namespace {

// The reply goes through two steps, percent-decoding and then parsing, and failing either gives
// nullopt, so a caller cannot tell which one failed. Parse reports success only as 0.
std::optional<JsonParameter> ParseReplyLine(const std::string& line) {
  std::string text;
  if (!cli::PercentDecode(line, text)) return std::nullopt;
  JsonParameter document;
  if (document.Parse(text) != 0) return std::nullopt;
  return document;
}

}  // namespace

RenderhostProcess::RenderhostProcess(const std::map<std::string, std::string>& env,
                                     const std::string& binary) {
  std::string error;
  engine_ = cli::EngineProcess::Start(binary, error, env);
  // Start reports its reason through error. Throwing here means every other method can dereference
  // engine_ without checking it.
  if (!engine_) throw std::runtime_error(error);
}

RenderhostProcess::~RenderhostProcess() { engine_->Finish(5000); }

void RenderhostProcess::SendRaw(const std::string& text) {
  if (!engine_->Send(text)) throw std::runtime_error("write to renderhost failed");
}

void RenderhostProcess::Send(const std::string& command, const std::string& json) {
  SendRaw(cli::EncodeRequest(command, json));
}

std::optional<std::string> RenderhostProcess::ReadLine(int timeoutMs) {
  std::string line;
  // Every status other than kLine, such as a timeout or the end of output, becomes nullopt, and
  // any partly read text is dropped.
  if (engine_->ReadLine(timeoutMs, line) != cli::ReadStatus::kLine) return std::nullopt;
  return line;
}

std::optional<JsonParameter> RenderhostProcess::ReadReply(int timeoutMs) {
  auto line = ReadLine(timeoutMs);
  if (!line) return std::nullopt;
  return ParseReplyLine(*line);
}

std::optional<JsonParameter> RenderhostProcess::Call(const std::string& command,
                                                     const std::string& json, int timeoutMs) {
  Send(command, json);
  return ReadReply(timeoutMs);
}

std::optional<JsonParameter> RenderhostProcess::PollUntilDone(const std::string& pollCommand,
                                                              const std::string& pollDocument,
                                                              int stallMs) {
  cli::PollSettings settings;
  settings.timeoutMs = 30000;
  settings.stallMs = stallMs;
  settings.intervalMs = 10;
  settings.pollDocument = pollDocument;
  const cli::JobOutcome outcome = cli::PollJob(*engine_, pollCommand, settings);
  // An unanswered poll, a stall or any other end than kFinished gives nullopt. Only the raw line
  // of the last poll is parsed.
  if (outcome.end != cli::JobEnd::kFinished) return std::nullopt;
  return ParseReplyLine(outcome.last.line);
}

int RenderhostProcess::Pid() const { return static_cast<int>(engine_->Pid()); }

void RenderhostProcess::CloseReplies() { engine_->CloseOutput(); }

int RenderhostProcess::CloseAndWait(int timeoutMs) { return engine_->Wait(timeoutMs); }

std::string RenderhostProcess::FormEncode(const std::string& text) { return cli::FormEncode(text); }

std::string RenderhostProcess::PercentDecode(const std::string& line) {
  std::string out;
  // When decoding fails the result is empty rather than partly decoded.
  if (!cli::PercentDecode(line, out)) out.clear();
  return out;
}

}  // namespace testsupport
