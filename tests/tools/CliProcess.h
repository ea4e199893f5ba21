// Runs the built quillot-cli with arguments and standard input, capturing its
// standard output, standard error and exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace clitest {

struct CliResult {
  int status = -1;  // exit status, 128 + signal, or -1 when it did not end in time
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const std::string& input = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Collects output until the client exits (killed after timeoutMs).
  CliResult Wait(int timeoutMs = 60000);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool waited_ = false;
};

// Starts the client and waits for it.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = {},
                 int timeoutMs = 60000);

std::string CliPath();
std::string JobHostPath();

}  // namespace clitest
