/*
 * Starts a test program with posix_spawn, with standard input from /dev/null and its output and
 * error through close-on-exec pipes. Pump polls both read ends and appends what arrives to two
 * strings. WaitForLine and Wait both call Pump until a deadline. WaitForLine gives each new
 * complete line to a predicate exactly once, using a per-stream offset. Wait polls waitpid with
 * WNOHANG and keeps reading meanwhile, so a child blocked on a full pipe can still exit. The
 * destructor terminates and reaps a child that still runs, then closes the read ends.
 */
#include "tests/studio/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace studiotest {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, clamped at 0 so that poll never gets a negative, which
// would mean an infinite wait.
int Left(Clock::time_point deadline) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment) {
  // SIGPIPE is ignored process-wide, so writing to a closed pipe returns an error instead of
  // killing the test.
  signal(SIGPIPE, SIG_IGN);
  int out[2], err[2];
  // O_CLOEXEC keeps these descriptors out of the child. The dup2 copies on 1 and 2 lose the flag
  // and stay open in it.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> env;
  // Inherited variables named in the environment argument are dropped, and the overrides are
  // appended afterwards, so each name appears once.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && environment.count(entry.substr(0, eq)) != 0) continue;
    env.push_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp and argp point into the env and args strings, which must stay alive until posix_spawn
  // returns.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // args[0] is used as a path, because posix_spawn does not search PATH. The call returns an error
  // number rather than setting errno, hence strerror(rc).
  const int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends; otherwise reads would never see end-of-file after the child
  // exits.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  if (rc != 0) {
    close(outFd_);
    close(errFd_);
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGTERM);
    // A timeout of -1 means the child ignored SIGTERM, so it is killed outright.
    if (Wait(5000) == -1) {
      kill(pid_, SIGKILL);
      Wait(5000);
    }
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool ChildProcess::Pump(int timeoutMs) {
  pollfd fds[2];
  int n = 0;
  if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
  if (n == 0) return false;
  // A timeout or a poll error still returns true, because the streams may yet deliver data.
  if (poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) return true;
  for (int i = 0; i < n; ++i) {
    // POLLHUP or POLLERR without data makes read return 0 or fail, and the branch below then
    // closes that stream.
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[4096];
    const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    const bool isOut = fds[i].fd == outFd_;
    if (got > 0) {
      (isOut ? out_ : err_).append(buffer, static_cast<size_t>(got));
    } else {
      close(fds[i].fd);
      (isOut ? outFd_ : errFd_) = -1;
    }
  }
  return true;
}

std::string ChildProcess::WaitForLine(bool fromStdout,
                                      const std::function<bool(const std::string&)>& test,
                                      int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::string& text = fromStdout ? out_ : err_;
    size_t& offered = fromStdout ? outLines_ : errLines_;
    // A trailing fragment without '\n' stays unoffered until more output completes it.
    for (size_t end; (end = text.find('\n', offered)) != std::string::npos;) {
      const std::string line = text.substr(offered, end - offered);
      offered = end + 1;
      if (test(line)) return line;
    }
    // Returns empty when the deadline has passed or when both streams have ended.
    if (Left(deadline) == 0 || !Pump(Left(deadline))) return {};
  }
}

void ChildProcess::Signal(int signal) {
  if (!reaped_) kill(pid_, signal);
}

int ChildProcess::Wait(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reaped_) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // A killed child reports 128 plus the signal number; SIGTERM (15), for example, gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Left(deadline) == 0) return -1;
    // Once both streams have ended, Pump returns false at once, so the 10 ms sleep paces the
    // waitpid polling.
    if (!Pump(std::min(Left(deadline), 20))) usleep(10000);
  }
  // After reaping, reads until both pipes reach end-of-file, so Out() and Err() hold everything
  // the program wrote.
  while (Pump(1000)) {
  }
  return status_;
}

}  // namespace studiotest
