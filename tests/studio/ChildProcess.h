// A program started by a studio test (quillot-cli, quillot-studio) with
// extra environment variables and its standard output and error read as
// they come, so a test can wait for a line the program prints (a URL, a
// progress line) before it acts: a signal, not a sleep.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace studiotest {

class ChildProcess {
 public:
  // Throws when the program cannot start. Standard input is /dev/null.
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& environment);
  // Ends the program (SIGTERM, then SIGKILL) when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until a line of standard output (or error) satisfies the test;
  // returns it, or empty when the program ended or timeoutMs passed first.
  std::string WaitForLine(bool fromStdout, const std::function<bool(const std::string&)>& test,
                          int timeoutMs);
  void Signal(int signal);
  // Waits for the exit status (128 + signal when killed; -1 on timeout)
  // and collects the rest of the output.
  int Wait(int timeoutMs);

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  pid_t Pid() const { return pid_; }

 private:
  // Reads what is available within timeoutMs; false once both streams ended.
  bool Pump(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_, err_;
  size_t outLines_ = 0, errLines_ = 0;  // bytes already offered as lines
  int status_ = -1;
  bool reaped_ = false;
};

}  // namespace studiotest
