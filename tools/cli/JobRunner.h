// Runs one background job (CreatePrintSettingList, PrintPage): starts it,
// polls its progress command until the progress reads 100 and prints the
// final poll.
#pragma once

#include <string>
#include <string_view>

#include "tools/cli/EngineProcess.h"

namespace cli {

struct JobSettings {
  int timeoutMs = 60000;   // for each reply
  int stallMs = 300000;    // progress unchanged this long: give up
  int intervalMs = 200;    // between polls
};

// The progress command that polls a job command; empty for other commands.
std::string_view PollCommandFor(std::string_view command);

// Returns the exit status: 0 when the final poll's RESULT_KEY is 0, 1 when
// the job was refused or ended with another code, 2 when a reply failed to
// come or the job stalled. A first Ctrl-C makes every later poll ask for
// cancellation; a second one ends the client.
int RunJob(EngineProcess& engine, std::string_view command, const std::string& documentText,
           const JobSettings& settings);

}  // namespace cli
