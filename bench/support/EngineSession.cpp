/*
 * Implements the session on top of cli::EngineProcess. Call sends one request through
 * cli::ExchangeLine and percent-decodes the reply line, and StatusKiB and CpuMs read the engine's
 * /proc files by its pid. Every member checks engine_ first, so use before Start or after Stop
 * gives false, -1 or 0. The free helpers build JSON text and pick values out of decoded replies by
 * plain string search.
 */
#include "bench/support/EngineSession.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/cli/RequestExchange.h"
#include "tools/cli/WireFormat.h"

namespace bench {
namespace {

// A reply may take this long (a decode of a large photograph in a sanitizer build).
constexpr int kReplyTimeoutMs = 120000;

}  // namespace

EngineSession::~EngineSession() { Stop(); }

bool EngineSession::Start(const std::string& path) {
  std::string error;
  engine_ = cli::EngineProcess::Start(path, error);
  return engine_ != nullptr;
}

bool EngineSession::Call(const std::string& command, const std::string& json, std::string& reply) {
  if (!engine_) return false;
  std::string line;
  if (cli::ExchangeLine(*engine_, command, json, kReplyTimeoutMs, line) != cli::ReplyStatus::kOk) {
    return false;
  }
  return cli::PercentDecode(line, reply);
}

long EngineSession::StatusKiB(const std::string& field) const {
  if (!engine_) return -1;
  std::ifstream status("/proc/" + std::to_string(engine_->Pid()) + "/status");
  const std::string wanted = field + ":";
  std::string key;
  // Reads one token at a time; a key that does not match skips the rest of its line, so "VmRSS:
  // 51200 kB" yields 51200.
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
  if (!engine_) return 0;
  std::ifstream stat("/proc/" + std::to_string(engine_->Pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Searches from the end because the process name inside the parentheses may itself contain
  // spaces or ')'.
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
  // Clock ticks to milliseconds: 250 ticks at 100 per second give 2500 ms.
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int EngineSession::Stop() {
  if (!engine_) return -1;
  const int status = engine_->Wait(-1);
  engine_.reset();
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
  // Skips the key, its two quotes and the colon; atol stops at the first non-digit, so
  // "\"W\":2000," yields 2000.
  return std::atol(text.c_str() + at + key.size() + 3);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // For {3, 1, 4, 2}, sorted index 2 gives 3.
  return values[values.size() / 2];
}

}  // namespace bench
