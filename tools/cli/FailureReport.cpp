/*
 * Formats a failed reply for a person. DescribeResult turns a RESULT_KEY number into text through
 * resultcodes::Describe, and ReportFailedReply writes that text followed by the engine's captured
 * standard-error lines.
 */
#include "tools/cli/FailureReport.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "engine/core/ResultCodes.h"

namespace cli {

std::string DescribeResult(double code) {
  // Only whole numbers from 0 to UINT32_MAX go to resultcodes::Describe. A value such as 2.5 or -1
  // is printed as a number, and so is NaN, which fails every comparison.
  if (code >= 0 && code <= UINT32_MAX && std::floor(code) == code) {
    return resultcodes::Describe(static_cast<uint32_t>(code));
  }
  std::ostringstream text;
  text << code;
  return text.str();
}

void ReportFailedReply(std::ostream& err, std::string_view command, double code,
                       EngineProcess& engine) {
  err << "quillot-cli: " << command << ": RESULT_KEY " << DescribeResult(code) << '\n';
  if (!engine.CapturesErrors()) return;  // the engine's lines went out as they came
  // TakeErrorLines empties what was collected, so a later report shows only lines logged after
  // this one.
  const std::vector<std::string> lines = engine.TakeErrorLines();
  if (lines.empty()) {
    err << "quillot-cli: the engine logged no reason\n";
    return;
  }
  err << "quillot-cli: the engine logged:\n";
  for (const std::string& line : lines) err << "  " << line << '\n';
  err.flush();
}

}  // namespace cli
