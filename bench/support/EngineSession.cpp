#include "bench/support/EngineSession.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/cli/WireFormat.h"

extern char** environ;

namespace bench {

EngineSession::~EngineSession() { Stop(); }

bool EngineSession::Start(const std::string& path) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  toEngine_ = in[1];
  fromEngine_ = out[0];
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

bool EngineSession::Call(const std::string& command, const std::string& json,
                         std::string& reply) {
  const std::string line = cli::EncodeRequest(command, json);
  if (write(toEngine_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return false;
  }
  for (;;) {
    const auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      const bool decoded = cli::PercentDecode(std::string_view(buffer_).substr(0, nl), reply);
      buffer_.erase(0, nl + 1);
      return decoded;
    }
    pollfd p{fromEngine_, POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) return false;
    char chunk[65536];
    const ssize_t n = read(fromEngine_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

long EngineSession::StatusKiB(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  const std::string wanted = field + ":";
  std::string key;
  while (status >> key) {
    if (key == wanted) {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

double EngineSession::CpuMs() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t pos = nameEnd + 2;
  while (pos < text.size()) {
    const auto space = text.find(' ', pos);
    fields.push_back(text.substr(pos, space - pos));
    if (space == std::string::npos) break;
    pos = space + 1;
  }
  if (fields.size() < 13) return 0;
  // Fields 14 and 15 of the line (utime, stime) follow the state at index 0.
  const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int EngineSession::Stop() {
  if (toEngine_ >= 0) close(toEngine_);
  toEngine_ = -1;
  int status = 0;
  if (pid_ > 0) waitpid(pid_, &status, 0);
  if (fromEngine_ >= 0) close(fromEngine_);
  fromEngine_ = -1;
  pid_ = -1;
  return status;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

bool ReplySucceeded(const std::string& reply) {
  return reply.find("\"RESULT_KEY\":0") != std::string::npos;
}

long NumberAfter(const std::string& text, const std::string& key) {
  const auto at = text.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atol(text.c_str() + at + key.size() + 3);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
