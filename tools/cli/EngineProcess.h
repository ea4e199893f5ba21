// One renderhost process (or another engine built on the same command loop)
// with pipes to its standard input and output, as the front end runs it. The
// client, the protocol tests and the request benchmarks all start engines
// through this class. The engine gets a process group of its own so that a
// Ctrl-C typed at the terminal reaches only the client, which decides what
// to tell the engine.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

namespace cli {

enum class ReadStatus { kLine, kTimeout, kClosed };

class EngineProcess {
 public:
  // Starts the program with no arguments and the client's environment, with
  // the variables of extraEnvironment added or replaced; none (and a
  // message) on failure.
  static std::unique_ptr<EngineProcess> Start(
      const std::string& program, std::string& error,
      const std::map<std::string, std::string>& extraEnvironment = {});
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes all of text to the engine's input; false when the engine is gone.
  bool Send(const std::string& text);
  // Reads one line (without its line feed), waiting at most timeoutMs
  // (negative: no limit). Interrupted waits are resumed.
  ReadStatus ReadLine(int timeoutMs, std::string& line);
  // Closes our end of the engine's output, as a front end that goes away
  // does: the engine's next reply write fails.
  void CloseOutput();
  // Closes the engine's input and waits up to timeoutMs (negative: no limit)
  // for it to exit. Returns the exit status, 128 + signal, or -1 when it is
  // still running (it is left running).
  int Wait(int timeoutMs);
  // Closes the engine's input and waits up to graceMs for it to exit, then
  // terminates it. Returns the exit status, 128 + signal, or -1.
  int Finish(int graceMs);

  pid_t Pid() const { return pid_; }
  // Whether Finish had to end the engine itself.
  bool TerminatedByClient() const { return terminated_; }
  // The signal that ended the engine (after Finish), 0 when it exited. An
  // exit status above 128 (the engine's 255 for -1) is not a signal.
  int TerminatingSignal() const { return signal_; }

 private:
  EngineProcess() = default;
  bool WaitFor(int timeoutMs, int& status);
  void Reaped(int status);

  pid_t pid_ = -1;
  int inputFd_ = -1;
  int outputFd_ = -1;
  std::string buffer_;
  size_t searched_ = 0;  // leading bytes of buffer_ known to hold no line feed
  bool reaped_ = false;
  int exitStatus_ = -1;
  bool terminated_ = false;
  int signal_ = 0;
};

}  // namespace cli
