/*
 * Starts child processes with posix_spawnp and tracks those no caller will wait for. Spawn builds
 * the argument vector and sets up the child's stdin, stderr and signals. WaitForExit blocks on one
 * child, while ReleaseChild adds an id to a mutex-guarded list. ReapReleasedChildren polls that
 * list without blocking at every Spawn and ReleaseChild. ShellOpen and RunAndWait go through
 * StartFile, which either runs the file or passes it to xdg-open, then release or wait for the
 * child.
 */
#include "platform/process/ProcessStart.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/process/CommandLine.h"

extern char** environ;

namespace platform {
namespace {

std::mutex& ReaperMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<pid_t>& ReleasedChildren() {
  static std::vector<pid_t> children;
  return children;
}

// Waits for every released child that has ended.
void ReapReleasedChildren() {
  std::lock_guard<std::mutex> lock(ReaperMutex());
  auto& children = ReleasedChildren();
  for (auto it = children.begin(); it != children.end();) {
    int status = 0;
    const pid_t r = waitpid(*it, &status, WNOHANG);
    // r is 0 while the child runs, so it stays listed; ECHILD means the id can no longer be waited
    // for here, so it is dropped too.
    if (r == *it || (r < 0 && errno == ECHILD)) {
      it = children.erase(it);
    } else {
      ++it;
    }
  }
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts file: directly when it is a program, else through xdg-open.
pid_t StartFile(const std::string& file, const std::string& parameters) {
  if (file.empty()) return -1;
  if (IsExecutableProgram(file)) return Spawn(file, SplitCommandLine(parameters));
  // A document: the desktop's opener receives the file as one argument; a
  // missing file is a failure, as the shell would report it.
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return -1;
  return Spawn("xdg-open", {file});
}

}  // namespace

pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
  ReapReleasedChildren();
  if (program.empty()) return -1;

  std::vector<char*> argv;
  // argv[0] is the program, then the arguments, then the terminating null.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The child never reads our input nor writes into our output: standard
  // output may carry a protocol (the engine's reply lines).
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Makes descriptor 1 of the child a copy of descriptor 2, so its output goes to the parent's
  // standard error.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  // Start with an empty signal mask and default dispositions.
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigmask(&attr, &mask);
  // Ignored signals stay ignored across exec, so SIGPIPE (ignored by IgnoreBrokenPipe) and the
  // others listed are reset to their default action in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitForExit(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return -1;
  // A child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReleaseChild(pid_t pid) {
  if (pid <= 0) return;
  {
    std::lock_guard<std::mutex> lock(ReaperMutex());
    ReleasedChildren().push_back(pid);
  }
  ReapReleasedChildren();
}

bool IsExecutableProgram(const std::string& path) {
  if (path.empty()) return false;
  if (path.find('/') != std::string::npos) return IsExecutableFile(path);
  const char* env = std::getenv("PATH");
  // An unset or empty PATH falls back to a fixed list.
  std::string_view dirs = (env != nullptr && *env != '\0') ? env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // An empty PATH entry stands for the current folder: PATH /a::/b tries /a/x, ./x, then /b/x
    // for x.
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate.push_back('/');
    candidate += path;
    if (IsExecutableFile(candidate)) return true;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return false;
}

int ShellOpen(const std::string& file, const std::string& parameters) {
  const pid_t pid = StartFile(file, parameters);
  if (pid < 0) return -1;
  ReleaseChild(pid);
  return 0;
}

int RunAndWait(const std::string& file, const std::string& parameters) {
  const pid_t pid = StartFile(file, parameters);
  if (pid < 0) return -1;
  return WaitForExit(pid);
}

}  // namespace platform
