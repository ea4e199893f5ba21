#include "tests/support/RenderhostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace testsupport {

RenderhostProcess::RenderhostProcess(const std::map<std::string, std::string>& env,
                                     const std::string& binary) {
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string path = binary;
  char* argv[] = {path.data(), nullptr};
  // The engine starts with default signal handling, as under a front end,
  // not with the SIGPIPE this test process ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    throw std::runtime_error("cannot start renderhost: " + std::string(strerror(rc)));
  }
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
}

RenderhostProcess::~RenderhostProcess() {
  if (stdinFd_ >= 0) close(stdinFd_);
  if (!exited_ && pid_ > 0) {
    // Give the engine a moment to finish on its own before ending it.
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        break;
      }
      usleep(50 * 1000);
    }
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

void RenderhostProcess::SendRaw(const std::string& text) {
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = write(stdinFd_, text.data() + off, text.size() - off);
    if (n <= 0) throw std::runtime_error("write to renderhost failed");
    off += static_cast<size_t>(n);
  }
}

void RenderhostProcess::Send(const std::string& command, const std::string& json) {
  SendRaw(command + "," + FormEncode(json) + "\n");
}

std::optional<std::string> RenderhostProcess::ReadLine(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t searched = 0;  // bytes already known to hold no line feed
  for (;;) {
    auto nl = buffer_.find('\n', searched);
    searched = buffer_.size();
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return std::nullopt;
    pollfd p{stdoutFd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r <= 0) return std::nullopt;
    char buf[65536];
    ssize_t n = read(stdoutFd_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<JsonParameter> RenderhostProcess::ReadReply(int timeoutMs) {
  auto line = ReadLine(timeoutMs);
  if (!line) return std::nullopt;
  JsonParameter doc;
  if (doc.Parse(PercentDecode(*line)) != 0) return std::nullopt;
  return doc;
}

std::optional<JsonParameter> RenderhostProcess::Call(const std::string& command,
                                                     const std::string& json, int timeoutMs) {
  Send(command, json);
  return ReadReply(timeoutMs);
}

void RenderhostProcess::CloseReplies() {
  if (stdoutFd_ >= 0) close(stdoutFd_);
  stdoutFd_ = -1;
}

int RenderhostProcess::CloseAndWait(int timeoutMs) {
  if (stdinFd_ >= 0) {
    close(stdinFd_);
    stdinFd_ = -1;
  }
  if (exited_) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    usleep(20 * 1000);
  }
  return -1;
}

std::string RenderhostProcess::FormEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string RenderhostProcess::PercentDecode(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 2 < line.size()) {
      out.push_back(static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(line[i]);
    }
  }
  return out;
}

}  // namespace testsupport
