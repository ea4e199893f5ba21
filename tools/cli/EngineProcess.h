// One renderhost process started by the client, with pipes to its standard
// input and output. The engine gets a process group of its own so that a
// Ctrl-C typed at the terminal reaches only the client, which decides what
// to tell the engine.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace cli {

enum class ReadStatus { kLine, kTimeout, kClosed };

class EngineProcess {
 public:
  // Starts the program with no arguments; none (and a message) on failure.
  static std::unique_ptr<EngineProcess> Start(const std::string& program, std::string& error);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes all of text to the engine's input; false when the engine is gone.
  bool Send(const std::string& text);
  // Reads one line (without its line feed), waiting at most timeoutMs
  // (negative: no limit). Interrupted waits are resumed.
  ReadStatus ReadLine(int timeoutMs, std::string& line);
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

  pid_t pid_ = -1;
  int inputFd_ = -1;
  int outputFd_ = -1;
  std::string buffer_;
  bool reaped_ = false;
  int exitStatus_ = -1;
  bool terminated_ = false;
  int signal_ = 0;
};

}  // namespace cli
