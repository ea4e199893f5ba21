// jobhost: a test engine on the real command loop and progress commands,
// whose PrintPage and CreatePrintSettingList jobs do what their request
// documents say, so that the job protocol can be driven without printers:
//   HOLD_MS      wait this long before touching the progress record (a job
//                thread that is slow to be scheduled),
//   SILENT       true: return at once without touching the progress record,
//   STEPS        progress steps (default 10) of STEP_MS milliseconds
//                (default 20), checking for cancellation before each,
//   CODE         error code the job ends with when it runs to its end,
//   REASON       the reason the job gives for CODE (logged with QUILLOT_LOG=1),
//   LOG          a line the job writes to the library log as it starts,
//   CANCEL_CODE  error code the job ends with when it was cancelled,
//   RESULT_PATH  the settings job's result document names this file,
//   MARKER       file that receives "started", then "completed" or
//                "cancelled" before the job reports its end,
//   AFTER_MS     wait this long after reporting the end before returning
//                (a job that is slow to tear down).
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "engine/core/CommandLoop.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/ProgressRecord.h"
#include "platform/message/LibraryLog.h"

namespace {

void WriteMarker(const std::string& path, const char* text) {
  if (path.empty()) return;
  std::ofstream(path, std::ios::trunc) << text;
}

int IntOr(const JsonParameter& doc, const char* name, int fallback) {
  return doc.Has(name) ? doc.GetInt(name) : fallback;
}

int32_t ScriptedJob(IPublicFunction& command, JsonParameter& doc) {
  if (doc.Has("SILENT") && doc.GetBool("SILENT")) return 0;
  if (doc.Has("HOLD_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(doc.GetInt("HOLD_MS")));
  }
  const int steps = IntOr(doc, "STEPS", 10);
  const int stepMs = IntOr(doc, "STEP_MS", 20);
  const std::string marker = doc.GetString("MARKER");
  ProgressRecord* progress = ProgressRecord::Instance();
  progress->Reset();
  if (doc.Has("LOG")) platform::LogLibraryMessage("jobhost", doc.GetString("LOG"));
  WriteMarker(marker, "started");
  progress->ReportPhase(ProgressPhase::kReadSettings, 100);
  bool cancelled = false;
  for (int step = 0; step < steps; ++step) {
    if (progress->IsCancelled()) {
      cancelled = true;
      break;
    }
    progress->ReportPhase(ProgressPhase::kPages, 100.0 * step / steps);
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  const auto code = static_cast<uint32_t>(doc.GetNumber(cancelled ? "CANCEL_CODE" : "CODE"));
  if (code != 0) RaiseErrorDetail(code, doc.GetString("REASON"));
  if (command.Name() == "CreatePrintSettingList") {
    JsonParameter result(doc);
    result.SetString(JKEY_PRINTER_JSON_PATH, doc.GetString("RESULT_PATH"));
    progress->SetResultDocument(result);
  }
  WriteMarker(marker, cancelled ? "cancelled" : "completed");
  progress->Finish();
  if (doc.Has("AFTER_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(doc.GetInt("AFTER_MS")));
  }
  return code != 0 ? -1 : 0;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  RegisterCommandCallback("ProgressForPrintSettings", &ProgressCallback);
  RegisterCommandCallback("ProgressForPrintPage", &ProgressCallback);
  RegisterCommandCallback("PrintPage", &ScriptedJob);
  RegisterCommandCallback("CreatePrintSettingList", &ScriptedJob);
  try {
    return static_cast<int>(RunCommandLoop(std::cin));
  } catch (...) {
    return 0;
  }
}
