// A session script: lines "COMMAND DOCUMENT" run against one engine.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/EngineProcess.h"

namespace cli {

struct ScriptRequest {
  int lineNumber = 0;
  std::string command;
  std::string document;  // compact JSON text
};

// Reads and checks the whole script before anything is sent. DOCUMENT is
// JSON text or @FILE (relative to the script's folder). Blank lines and
// lines whose first non-blank character is '#' are skipped. path "-" reads
// standard input. False with a message naming the line on any error.
bool ReadSessionScript(const std::string& path, std::vector<ScriptRequest>& requests,
                       std::string& error);

// Same, from script text already read; baseFolder resolves @FILE.
bool ParseSessionScript(const std::string& text, const std::string& baseFolder,
                        std::vector<ScriptRequest>& requests, std::string& error);

// Sends each request in turn and prints "> COMMAND DOCUMENT" followed by the
// pretty reply, or "no reply". Exit status: 0 when every reply carried
// RESULT_KEY 0, 1 when one did not or got no reply, 2 when the engine ended.
int RunSession(EngineProcess& engine, const std::vector<ScriptRequest>& requests, int timeoutMs);

}  // namespace cli
