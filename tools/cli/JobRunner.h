// Runs one background job (CreatePrintSettingList, PrintPage) for the
// client: starts it, polls its progress command with a progress bar until
// the progress reads 100 and prints the final poll.
#pragma once

#include <string>
#include <string_view>

#include "tools/cli/EngineProcess.h"
#include "tools/cli/JobPoller.h"

namespace cli {

using JobSettings = PollSettings;

// Returns the exit status: 0 when the final poll's RESULT_KEY is 0, 1 when
// the job was refused or ended with another code, 2 when a reply failed to
// come or the job stalled, 3 when the job ended after a Ctrl-C asked it to
// cancel. A first Ctrl-C makes every later poll ask for cancellation; a
// second one ends the client. A code other than 0 is reported with what the
// engine logged during the job.
int RunJob(EngineProcess& engine, std::string_view command, const std::string& documentText,
           const JobSettings& settings);

}  // namespace cli
