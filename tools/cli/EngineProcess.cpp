/*
 * Runs an engine child process with pipes to its standard input and output, and optionally from
 * its standard error, and exchanges lines with it. Start creates close-on-exec pipes and spawns
 * the program with posix_spawn. Send writes requests, and ReadLine splits output into lines while
 * also draining the error pipe into a capped list that TakeErrorLines hands out. Wait and Finish
 * close the engine's input and reap the child; Finish escalates to SIGTERM and then SIGKILL.
 * Reaped records the outcome, so later calls return the stored status.
 */
#include "tools/cli/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, so an expired deadline makes poll return at once instead of receiving a negative
// value, which poll treats as no limit.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// An exit code is kept as it is and a signal becomes 128 + its number (SIGTERM, 15, gives 143);
// any other status gives -1.
int DecodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Owns the spawn attributes and file actions for the duration of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  // Set only when the matching init succeeded, so the destructor destroys only what was
  // initialised, whichever way Start returns.
  bool actionsReady = false;
  bool attributesReady = false;
  ~SpawnSetup() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attributesReady) posix_spawnattr_destroy(&attributes);
  }
};

// "NAME=value" strings of the client's environment with extra's variables
// added or replaced, in the order of the client's environment.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const size_t equals = text.find('=');
    // An entry whose name extra also sets is skipped, so the extra value replaces it rather than
    // appearing twice; entries without '=' are kept.
    if (equals != std::string_view::npos && extra.count(std::string(text.substr(0, equals))) != 0) {
      continue;
    }
    merged.emplace_back(text);
  }
  // The extra variables come last, in the map's sorted name order.
  for (const auto& [name, value] : extra) {
    std::string entry = name;
    entry += '=';
    entry += value;
    merged.push_back(std::move(entry));
  }
  return merged;
}

}  // namespace

// The engine is started with its own path as argv[0] and no other arguments. The SIGPIPE change
// below applies to the whole client process, not only to this engine.
std::unique_ptr<EngineProcess> EngineProcess::Start(
    const std::string& program, std::string& error,
    const std::map<std::string, std::string>& extraEnvironment, bool captureErrors) {
  // Writing to an engine that has gone must fail with EPIPE, not end the client.
  signal(SIGPIPE, SIG_IGN);

  int toEngine[2] = {-1, -1};
  int fromEngine[2] = {-1, -1};
  if (pipe2(toEngine, O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + strerror(errno);
    return nullptr;
  }
  int errorsFromEngine[2] = {-1, -1};
  if (pipe2(fromEngine, O_CLOEXEC) != 0 ||
      (captureErrors && pipe2(errorsFromEngine, O_CLOEXEC) != 0)) {
    error = std::string("cannot create a pipe: ") + strerror(errno);
    for (int fd : {toEngine[0], toEngine[1], fromEngine[0], fromEngine[1]}) {
      if (fd >= 0) close(fd);
    }
    return nullptr;
  }

  // Each setup call runs only while rc is still 0, so the error number reported below is that of
  // the first call that failed.
  SpawnSetup setup;
  int rc = posix_spawn_file_actions_init(&setup.actions);
  setup.actionsReady = rc == 0;
  if (rc == 0) rc = posix_spawnattr_init(&setup.attributes);
  // attributesReady depends on actionsReady because the attribute init is skipped when the action
  // init failed.
  setup.attributesReady = setup.actionsReady && rc == 0;
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, toEngine[0], STDIN_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, fromEngine[1], STDOUT_FILENO);
  if (rc == 0 && captureErrors) {
    rc = posix_spawn_file_actions_adddup2(&setup.actions, errorsFromEngine[1], STDERR_FILENO);
  }
  if (rc == 0) {
    // Own process group; default handling of the signals the client changes
    // for itself; nothing blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    rc = posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Process group 0 makes the child's own pid its group id.
    if (rc == 0) rc = posix_spawnattr_setpgroup(&setup.attributes, 0);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &noneBlocked);
  }

  pid_t pid = -1;
  if (rc == 0) {
    // posix_spawn takes mutable char pointers, hence the copy of program.
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    std::vector<std::string> environment;
    std::vector<char*> envp;
    // Without extra variables the client's environ is passed as it is. environment must outlive
    // posix_spawn because envp points into its strings.
    if (!extraEnvironment.empty()) {
      environment = MergedEnvironment(extraEnvironment);
      for (std::string& entry : environment) envp.push_back(entry.data());
      envp.push_back(nullptr);
    }
    rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv,
                     envp.empty() ? environ : envp.data());
  }
  // The parent closes the child's pipe ends whether or not the spawn worked. If fromEngine[1]
  // stayed open here, ReadLine would never see end of output after the engine exits; toEngine[0]
  // likewise would keep the engine from ever reading end of input.
  close(toEngine[0]);
  close(fromEngine[1]);
  if (errorsFromEngine[1] >= 0) close(errorsFromEngine[1]);
  if (rc != 0) {
    close(toEngine[1]);
    close(fromEngine[0]);
    if (errorsFromEngine[0] >= 0) close(errorsFromEngine[0]);
    // posix_spawn returns the error number rather than setting errno, hence strerror(rc).
    error = "cannot start " + program + ": " + strerror(rc);
    return nullptr;
  }

  std::unique_ptr<EngineProcess> engine(new EngineProcess());
  engine->pid_ = pid;
  engine->inputFd_ = toEngine[1];
  engine->outputFd_ = fromEngine[0];
  engine->errorFd_ = errorsFromEngine[0];
  engine->capturesErrors_ = captureErrors;
  return engine;
}

// An engine that has not been reaped goes through Finish before the pipes close: 2 s after its
// input closes, then SIGTERM, then SIGKILL.
EngineProcess::~EngineProcess() {
  if (!reaped_ && pid_ > 0) Finish(2000);
  CloseFd(inputFd_);
  CloseFd(outputFd_);
  CloseFd(errorFd_);
}

// Loops because a pipe write may take only part of the text. With SIGPIPE ignored, an engine that
// has gone shows up as a failed write and false.
bool EngineProcess::Send(const std::string& text) {
  if (inputFd_ < 0) return false;
  size_t offset = 0;
  while (offset < text.size()) {
    const ssize_t n = write(inputFd_, text.data() + offset, text.size() - offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    offset += static_cast<size_t>(n);
  }
  return true;
}

ReadStatus EngineProcess::ReadLine(int timeoutMs, std::string& line) {
  // A negative timeout means no limit; the deadline is then unused and poll gets -1.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // Only bytes not searched before are searched: a reply line of many
    // megabytes arrives in many reads.
    const size_t newline = buffer_.find('\n', searched_);
    if (newline != std::string::npos) {
      // The line excludes the line feed; a carriage return before it stays in the line.
      line.assign(buffer_, 0, newline);
      buffer_.erase(0, newline + 1);
      // What remains in buffer_ followed the line feed just found and has not been searched, so
      // the next search starts at 0.
      searched_ = 0;
      return ReadStatus::kLine;
    }
    searched_ = buffer_.size();
    // Complete lines already buffered are still returned above after the output has closed.
    if (outputFd_ < 0) return ReadStatus::kClosed;
    // The error pipe is read as well: an engine blocked on a full error pipe
    // would never write its reply.
    pollfd requests[2] = {{outputFd_, POLLIN, 0}, {errorFd_, POLLIN, 0}};
    const nfds_t count = errorFd_ >= 0 ? 2 : 1;
    const int wait = timeoutMs < 0 ? -1 : MillisecondsLeft(deadline);
    const int ready = poll(requests, count, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ReadStatus::kClosed;
    if (ready == 0) return ReadStatus::kTimeout;
    // An error pipe that reached its end or failed is closed, and polling goes on with the output
    // alone.
    if (count == 2 && requests[1].revents != 0 && !ReadErrors()) CloseFd(errorFd_);
    // Only the error pipe was ready: the loop waits again against the same deadline.
    if (requests[0].revents == 0) continue;
    char chunk[65536];
    const ssize_t n = read(outputFd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Ends here even when buffer_ holds an unfinished line; that tail is never returned.
    if (n <= 0) {
      // End of output: an unterminated last line is not a reply.
      CloseFd(outputFd_);
      return ReadStatus::kClosed;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// Polls waitpid without blocking every 10 ms so the error pipe can be drained in between. The
// deadline is checked after the first waitpid, so a zero timeout still reaps an engine that has
// already exited.
bool EngineProcess::WaitFor(int timeoutMs, int& status) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) return true;
    if (r < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    // An ending engine may still log; a full error pipe would hold it up.
    DrainErrors();
    usleep(10 * 1000);
  }
}

void EngineProcess::CloseOutput() { CloseFd(outputFd_); }

// Makes one read per call. Complete lines move to errorLines_, and an unfinished tail stays in
// errorBuffer_. Example: with kMaxErrorLines 1000 and 1003 lines held, the 3 oldest go and
// droppedErrorLines_ grows by 3.
bool EngineProcess::ReadErrors() {
  char chunk[16384];
  ssize_t n = -1;
  do {
    n = read(errorFd_, chunk, sizeof chunk);
  } while (n < 0 && errno == EINTR);
  // Zero is end of file and negative is a read error; callers close the pipe on either.
  if (n <= 0) return false;
  errorBuffer_.append(chunk, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t newline; (newline = errorBuffer_.find('\n', start)) != std::string::npos;
       start = newline + 1) {
    errorLines_.emplace_back(errorBuffer_, start, newline - start);
  }
  errorBuffer_.erase(0, start);
  if (errorLines_.size() > kMaxErrorLines) {
    const size_t excess = errorLines_.size() - kMaxErrorLines;
    errorLines_.erase(errorLines_.begin(),
                      errorLines_.begin() + static_cast<std::ptrdiff_t>(excess));
    droppedErrorLines_ += excess;
  }
  return true;
}

// Uses poll with a zero timeout, so it reads only what is already waiting.
void EngineProcess::DrainErrors() {
  while (errorFd_ >= 0) {
    pollfd request{errorFd_, POLLIN, 0};
    const int ready = poll(&request, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (!ReadErrors()) CloseFd(errorFd_);
  }
}

std::vector<std::string> EngineProcess::TakeErrorLines() {
  DrainErrors();
  std::vector<std::string> lines;
  // The note on dropped lines comes first and its count restarts at 0, so each count covers only
  // lines dropped since the last call.
  if (droppedErrorLines_ != 0) {
    lines.push_back("(" + std::to_string(droppedErrorLines_) + " earlier lines left out)");
    droppedErrorLines_ = 0;
  }
  for (std::string& line : errorLines_) lines.push_back(std::move(line));
  errorLines_.clear();
  // The engine has ended: an unfinished last line is all there will be.
  if (errorFd_ < 0 && !errorBuffer_.empty()) {
    lines.push_back(std::move(errorBuffer_));
    errorBuffer_.clear();
  }
  return lines;
}

// Marks the child reaped so that Wait and the destructor do not wait for it again; signal_ is 0
// for a normal exit.
void EngineProcess::Reaped(int status) {
  reaped_ = true;
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  exitStatus_ = DecodeWaitStatus(status);
}

// Closing the input first lets the engine read end of file and exit. Once the child is reaped,
// later calls return the stored status at once. A wait that times out returns -1 and leaves the
// child unreaped.
int EngineProcess::Wait(int timeoutMs) {
  CloseFd(inputFd_);
  if (reaped_ || pid_ <= 0) return exitStatus_;
  int status = 0;
  if (timeoutMs < 0) {
    pid_t r = -1;
    // Blocking wait, retried after EINTR; any other failure returns -1 without marking the child
    // reaped.
    while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid_) return -1;
  } else if (!WaitFor(timeoutMs, status)) {
    return -1;
  }
  Reaped(status);
  return exitStatus_;
}

// Gives graceMs after closing the input, then SIGTERM with 1 s to exit, then SIGKILL and a wait
// with no limit. terminated_ is set as soon as SIGTERM is needed.
int EngineProcess::Finish(int graceMs) {
  Wait(graceMs);
  if (reaped_ || pid_ <= 0) return exitStatus_;
  terminated_ = true;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitFor(1000, status)) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Reaped(status);
  return exitStatus_;
}

}  // namespace cli
