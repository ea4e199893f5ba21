// An engine whose PrintPage and CreatePrintSettingList jobs do what their
// documents say: wait TEST_HOLD_MS before touching the progress record (a
// thread that is slow to be scheduled), run for TEST_RUN_MS (checking for
// cancellation), raise TEST_CODE, for the settings job leave TEST_RESULT_PATH
// as the result, and write "done" to TEST_DONE_PATH at the end.
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine/core/CommandLoop.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/ProgressRecord.h"

namespace {

int32_t ScriptedJob(IPublicFunction& command, JsonParameter& doc) {
  if (doc.Has("TEST_HOLD_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(doc.GetInt("TEST_HOLD_MS")));
  ProgressRecord* record = ProgressRecord::Instance();
  record->Reset();
  const int runMs = doc.GetInt("TEST_RUN_MS");
  const auto start = std::chrono::steady_clock::now();
  bool cancelled = false;
  for (;;) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    if (elapsed >= runMs) break;
    if (record->IsCancelled()) {
      cancelled = true;
      break;
    }
    record->ReportPhase(ProgressPhase::kPages, 100.0 * static_cast<double>(elapsed) / runMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (doc.Has("TEST_CODE")) RaiseErrorDetail(static_cast<uint32_t>(doc.GetNumber("TEST_CODE")));
  if (cancelled && doc.Has("TEST_CANCEL_CODE"))
    RaiseErrorDetail(static_cast<uint32_t>(doc.GetNumber("TEST_CANCEL_CODE")));
  if (command.Name() == "CreatePrintSettingList") {
    JsonParameter result(doc);
    result.SetString(JKEY_PRINTER_JSON_PATH, doc.GetString("TEST_RESULT_PATH"));
    record->SetResultDocument(result);
  }
  record->Finish();
  if (doc.Has("TEST_DONE_PATH")) std::ofstream(doc.GetString("TEST_DONE_PATH")) << "done";
  return 0;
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
