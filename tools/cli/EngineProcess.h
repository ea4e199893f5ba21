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
#include <vector>

namespace cli {

enum class ReadStatus { kLine, kTimeout, kClosed };

class EngineProcess {
 public:
  // Starts the program with no arguments and the client's environment, with
  // the variables of extraEnvironment added or replaced; none (and a
  // message) on failure. With captureErrors the engine's standard error
  // comes to the client (see TakeErrorLines) instead of the client's own.
  static std::unique_ptr<EngineProcess> Start(
      const std::string& program, std::string& error,
      const std::map<std::string, std::string>& extraEnvironment = {}, bool captureErrors = false);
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
  // The lines the engine wrote to its standard error since the last call,
  // with whatever has arrived by now (nothing waits for more). Lines are
  // collected while ReadLine waits, so an engine that writes much never
  // blocks on a full pipe; beyond kMaxErrorLines the oldest are dropped.
  // Empty unless errors are captured.
  std::vector<std::string> TakeErrorLines();
  bool CapturesErrors() const { return capturesErrors_; }
  static constexpr size_t kMaxErrorLines = 1000;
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
  // Reads what is waiting on the error pipe; false at its end.
  bool ReadErrors();
  void DrainErrors();

  pid_t pid_ = -1;
  int inputFd_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  std::string errorBuffer_;  // an unfinished error line
  std::vector<std::string> errorLines_;
  size_t droppedErrorLines_ = 0;
  bool capturesErrors_ = false;
  std::string buffer_;
  size_t searched_ = 0;  // leading bytes of buffer_ known to hold no line feed
  bool reaped_ = false;
  int exitStatus_ = -1;
  bool terminated_ = false;
  int signal_ = 0;
};

}  // namespace cli
