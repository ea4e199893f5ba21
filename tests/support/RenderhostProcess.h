// Drives the real renderhost binary (or another engine built on the same
// command loop) over pipes, as the front end does. Built on the client
// library (tools/cli): this class adds the tests' conveniences, replies as
// JsonParameter documents and failures that surface as exceptions.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/JsonParameter.h"
#include "tools/cli/EngineProcess.h"

namespace testsupport {

class RenderhostProcess {
 public:
  // Starts renderhost (or another engine binary built on the same loop)
  // with the given extra environment variables. Throws when it cannot start.
  explicit RenderhostProcess(const std::map<std::string, std::string>& env = {},
                             const std::string& binary = QUILLOT_RENDERHOST_PATH);
  // Closes the engine's input and gives it 5 s to end before ending it.
  ~RenderhostProcess();
  RenderhostProcess(const RenderhostProcess&) = delete;
  RenderhostProcess& operator=(const RenderhostProcess&) = delete;

  // Writes raw text to the engine's standard input; throws when it is gone.
  void SendRaw(const std::string& text);
  // Sends "command,<form-encoded json>\n".
  void Send(const std::string& command, const std::string& json);
  // Reads one reply line (without the line feed); none on timeout or end.
  std::optional<std::string> ReadLine(int timeoutMs = 10000);
  // Reads one line and decodes it into a document; none on timeout, end or
  // a line that is not a percent-encoded document.
  std::optional<JsonParameter> ReadReply(int timeoutMs = 10000);
  // Send + ReadReply.
  std::optional<JsonParameter> Call(const std::string& command, const std::string& json,
                                    int timeoutMs = 30000);
  // Polls a running job with pollCommand (every 10 ms) until its progress
  // reads 100 and returns that poll; none when a poll went unanswered or the
  // progress stayed unchanged for stallMs.
  std::optional<JsonParameter> PollUntilDone(
      const std::string& pollCommand,
      const std::string& pollDocument = R"({"JKEY_PRINTER_FUNC_CANCEL":false})",
      int stallMs = 60000);
  // Closes our end of the engine's standard output, as a front end that
  // goes away does; the engine's next reply write then fails.
  void CloseReplies();
  // Closes standard input and waits for the exit status (-1 on timeout).
  int CloseAndWait(int timeoutMs = 30000);

  // The engine's process id (for tests that kill it).
  int Pid() const;

  static std::string FormEncode(const std::string& text);
  // The decoded line; empty when a '%' is not followed by two hex digits.
  static std::string PercentDecode(const std::string& line);

 private:
  std::unique_ptr<cli::EngineProcess> engine_;
};

}  // namespace testsupport
