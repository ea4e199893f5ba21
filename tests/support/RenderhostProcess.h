// Drives the real renderhost binary over pipes, as the front end does.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

#include "engine/core/JsonParameter.h"

namespace testsupport {

class RenderhostProcess {
 public:
  // Starts renderhost (or another engine binary built on the same loop)
  // with the given extra environment variables.
  explicit RenderhostProcess(const std::map<std::string, std::string>& env = {},
                             const std::string& binary = QUILLOT_RENDERHOST_PATH);
  ~RenderhostProcess();
  RenderhostProcess(const RenderhostProcess&) = delete;
  RenderhostProcess& operator=(const RenderhostProcess&) = delete;

  // Writes raw text to the engine's standard input.
  void SendRaw(const std::string& text);
  // Sends "command,<form-encoded json>\n".
  void Send(const std::string& command, const std::string& json);
  // Reads one reply line (without the line feed); none on timeout or end.
  std::optional<std::string> ReadLine(int timeoutMs = 10000);
  // Reads one line and decodes it into a document; none on timeout.
  std::optional<JsonParameter> ReadReply(int timeoutMs = 10000);
  // Send + ReadReply.
  std::optional<JsonParameter> Call(const std::string& command, const std::string& json,
                                    int timeoutMs = 30000);
  // Closes our end of the engine's standard output, as a front end that
  // goes away does; the engine's next reply write then fails.
  void CloseReplies();
  // Closes standard input and waits for the exit status (-1 on timeout).
  int CloseAndWait(int timeoutMs = 30000);

  static std::string FormEncode(const std::string& text);
  static std::string PercentDecode(const std::string& line);

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  std::string buffer_;
  bool exited_ = false;
  int status_ = -1;
};

}  // namespace testsupport
