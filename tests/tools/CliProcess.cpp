/*
 * Runs the client as a child process whose standard input, output and error are pipes. The
 * constructor spawns it, writes the whole input and closes that pipe so the client sees end of
 * file. Wait then reads both output pipes with poll until both reach end of file or the deadline
 * passes, kills the client if it is still running, and reaps it. When no Wait has run, the
 * destructor calls one with a one-second limit so the child is still reaped.
 */
#include "tests/tools/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace clitest {

std::string CliPath() { return QUILLOT_CLI_PATH; }
std::string JobHostPath() { return QUILLOT_JOBHOST_PATH; }

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& input) {
  // A client that exits before reading all its input would make the write below raise SIGPIPE,
  // ending the test process; ignored, the write fails instead and the loop stops.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps these ends out of the child; the dup2 copies onto 0, 1 and 2 lose the flag, so
  // the child holds only those three.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argvStrings{CliPath()};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc =
      posix_spawn(&pid_, argvStrings[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends, or reads on the output pipes would never see end of
  // file while the parent itself still held a write end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start quillot-cli: " + std::string(strerror(rc)));
  }
  // Inputs of the tests are small: they fit the pipe, so writing cannot block.
  size_t offset = 0;
  while (offset < input.size()) {
    const ssize_t n = write(in[1], input.data() + offset, input.size() - offset);
    if (n <= 0) break;
    offset += static_cast<size_t>(n);
  }
  close(in[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

CliProcess::~CliProcess() {
  if (!waited_) Wait(1000);
}

CliResult CliProcess::Wait(int timeoutMs) {
  CliResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (outFd_ >= 0 || errFd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    // A descriptor already closed is -1 here, and poll ignores negative descriptors.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? outFd_ : errFd_;
      // A hang-up also sets revents; the read then returns 0, which closes that pipe and ends its
      // part of the loop.
      if (fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(n));
      } else {
        close(fd);
        fd = -1;
      }
    }
  }
  int status = 0;
  // A pipe still open means the loop ended by deadline or by a poll failure, and both are reported
  // as status -1.
  const bool timedOut = outFd_ >= 0 || errFd_ >= 0;
  if (timedOut) kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  waited_ = true;
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
  outFd_ = errFd_ = -1;
  // For example, a client killed by SIGKILL gives 128 + 9 = 137.
  if (timedOut)
    result.status = -1;
  else if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  return result;
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& input, int timeoutMs) {
  CliProcess process(args, input);
  return process.Wait(timeoutMs);
}

}  // namespace clitest
