// A test engine: the real command loop and progress commands, with a PrintPage
// whose behaviour the request document scripts:
//   STEPS (default 10) progress steps of STEP_MS (default 20) milliseconds,
//   RAISE: error code the job ends with,
//   MARKER: file that receives "started", then "completed" or "cancelled",
//   SILENT: true to return at once without touching the progress record.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "engine/core/CommandLoop.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/ProgressRecord.h"

namespace {

void WriteMarker(const std::string& path, const char* text) {
  if (path.empty()) return;
  std::ofstream(path, std::ios::trunc) << text;
}

int32_t ScriptedPrintJob(IPublicFunction&, JsonParameter& doc) {
  if (doc.Has("SILENT") && doc.GetBool("SILENT")) return 0;
  const int steps = doc.Has("STEPS") ? doc.GetInt("STEPS") : 10;
  const int stepMs = doc.Has("STEP_MS") ? doc.GetInt("STEP_MS") : 20;
  const std::string marker = doc.GetString("MARKER");
  ProgressRecord* progress = ProgressRecord::Instance();
  progress->Reset();
  WriteMarker(marker, "started");
  progress->ReportPhase(ProgressPhase::kReadSettings, 100);
  for (int step = 0; step < steps; ++step) {
    if (progress->IsCancelled()) {
      WriteMarker(marker, "cancelled");
      progress->Finish();
      return 0;
    }
    progress->ReportPhase(ProgressPhase::kPages, 100.0 * step / steps);
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  const auto code = static_cast<uint32_t>(doc.GetNumber("RAISE"));
  if (code != 0) RaiseErrorDetail(code);
  WriteMarker(marker, "completed");
  progress->Finish();
  return code != 0 ? -1 : 0;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  RegisterCommandCallback("ProgressForPrintSettings", &ProgressCallback);
  RegisterCommandCallback("ProgressForPrintPage", &ProgressCallback);
  RegisterCommandCallback("PrintPage", &ScriptedPrintJob);
  return static_cast<int>(RunCommandLoop(std::cin));
}
