// One long-running renderhost driven as the front end drives it: requests go
// to its standard input one line at a time, each reply line is read back and
// percent-decoded. The session also reads the engine's CPU time and memory
// from /proc so that benchmarks can report them beside wall time. Stopping
// (or destroying) the session closes the engine's input and waits for it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/EngineProcess.h"

namespace bench {

class EngineSession {
 public:
  EngineSession() = default;
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  ~EngineSession();

  // Starts the engine at path with its standard input and output on pipes.
  bool Start(const std::string& path);

  // Sends one request and waits for its reply line; reply receives the
  // decoded text. False on timeout, end of output or a malformed reply.
  bool Call(const std::string& command, const std::string& json, std::string& reply);

  // A KiB field of the engine's /proc status ("VmHWM", "VmRSS"); -1 if absent.
  long StatusKiB(const std::string& field) const;
  // Peak resident set of the engine so far, in KiB.
  long PeakRssKiB() const { return StatusKiB("VmHWM"); }
  // User plus system CPU time of the engine so far, in milliseconds.
  double CpuMs() const;

  // Closes the engine's input, waits for it to end and returns its exit
  // status (128 + signal when a signal ended it; -1 when none was started).
  int Stop();

 private:
  std::unique_ptr<cli::EngineProcess> engine_;
};

// A JSON string literal for s (quotes and backslashes escaped).
std::string JsonString(const std::string& s);

// True when a decoded reply carries RESULT_KEY 0.
bool ReplySucceeded(const std::string& reply);

// The integer after "key": in a decoded reply, or -1 when the key is absent.
long NumberAfter(const std::string& text, const std::string& key);

// The middle element (upper middle for an even count); 0 when empty.
double Median(std::vector<double> values);

// Wall time of f() in milliseconds.
template <typename F>
double TimeMs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench
