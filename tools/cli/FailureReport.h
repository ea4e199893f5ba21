// What the client tells a person about a request that did not succeed: the
// result code in hex with its name, and the lines the engine logged while it
// worked on the request, which say what failed.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tools/cli/EngineProcess.h"

namespace cli {

// "0x2000000 (image not decodable)"; a value that is no 32-bit code is
// shown as the number it is.
std::string DescribeResult(double code);

// Writes "quillot-cli: COMMAND: RESULT_KEY <code>" and, when the engine's
// standard error is captured, the lines it logged since they were last
// taken (or that it logged none).
void ReportFailedReply(std::ostream& err, std::string_view command, double code,
                       EngineProcess& engine);

}  // namespace cli
