// One renderhost process shared by the studio's callers: each request and
// its reply are one exchange under a lock, so several threads (the server's
// request handlers, its print worker) can use the engine in turn while a
// background job runs.
//
// An engine that stops answering (it died, or missed a reply and can no
// longer be trusted to pair replies with requests) is ended and started
// again on the next request; the restart is counted and described once
// through TakeRestartNotice(), so a caller can say so.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/cli/EngineProcess.h"

namespace studio {

struct EngineReply {
  bool ok = false;          // a reply came and decoded
  nlohmann::json document;  // the reply when ok
  std::string failure;      // otherwise: what went wrong, in words
  bool restarted = false;   // the engine was started again for this request
  // RESULT_KEY, 0 when absent.
  uint32_t Code() const;
};

class EngineLink {
 public:
  struct Options {
    std::string enginePath;  // empty: the client library's search
    std::map<std::string, std::string> environment;
    int timeoutMs = 120000;  // per reply
  };

  explicit EngineLink(Options options);
  ~EngineLink();
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // Starts the engine now (otherwise the first request does). False with a
  // message when it cannot start.
  bool Start(std::string& error);

  // One request. A request whose engine has died is retried once on a new
  // engine when retryOnRestart (safe for requests that only read and write
  // their own files; never for a job start).
  EngineReply Call(std::string_view command, const nlohmann::json& document,
                   bool retryOnRestart = true, int timeoutMs = -1);

  // The process id of the running engine, -1 when none runs.
  int EnginePid() const;
  int RestartCount() const;
  // "The engine stopped (signal 11) and was started again." once per restart;
  // empty when there is nothing new to tell.
  std::string TakeRestartNotice();

 private:
  bool EnsureRunningLocked(std::string& error, bool& restarted);
  void DiscardLocked(const std::string& why);

  Options options_;
  mutable std::mutex mutex_;
  std::unique_ptr<cli::EngineProcess> engine_;
  bool started_ = false;  // an engine has run before (a new start is a restart)
  int restarts_ = 0;
  std::string notice_;
};

}  // namespace studio
