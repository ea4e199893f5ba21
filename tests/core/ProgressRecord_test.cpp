/*
 * Checks how the shared ProgressRecord turns a phase and its percent into an overall progress
 * value and a message id. The band a phase fills depends on which phases were reported before it,
 * so each case first replays that history. Further cases cover item and page progress, and polling
 * through ProgressCallback once the job is finished. Each test resets the record before it runs
 * and destroys it afterwards.
 */
#include "engine/core/ProgressRecord.h"

#include <gtest/gtest.h>

#include "engine/core/ErrorDetail.h"
#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonKeys.h"

namespace {

using namespace ProgressPhase;

class ProgressRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record = ProgressRecord::Instance();
    record->Reset();
  }
  void TearDown() override { ProgressRecord::Destroy(); }
  // Replays the earlier phases at 0 percent, which only records that they were reached.
  void Report(std::initializer_list<uint32_t> earlier) {
    for (uint32_t p : earlier) record->SetPhase(p, 0);
  }
  ProgressRecord* record = nullptr;
};

TEST_F(ProgressRecordTest, PhaseBandsDependOnEarlierPhases) {
  struct Case {
    std::initializer_list<uint32_t> earlier;
    uint32_t phase;
    double percent;
    int progress;
    int messageId;
  };
  // The same phase at the same percent lands in different bands: resolving settings at 50 percent
  // gives 65 after a printer list, but 25 while a printer is being opened. An unknown phase gives
  // progress 0 and message 0.
  const Case cases[] = {
      {{kReadSettings, kPrinterListDone}, kResolveSettings, 50, 65, 5},
      {{kReadSettings, kEnumeratePrinters, kPrinterListDone}, kResolveSettings, 100, 99, 5},
      // A print resolves its settings while opening the printer: the bar
      // must not run ahead to the end and come back.
      {{kReadSettings, kOpenPrinter}, kResolveSettings, 50, 25, 5},
      {{kReadSettings, kEnumeratePrinters, kPrinterListDone, kWalkSettingItems},
       kBuildMediaCache,
       50,
       0,
       2},
      {{kReadSettings, kPrinterListDone}, kBuildMediaCache, 50, 50, 2},
      {{kReadSettings, kPrinterListDone, kLoadMediaCache}, kBuildMediaCache, 100, 90, 2},
      {{kReadSettings, kPrinterListDone}, kLoadMediaCache, 100, 80, 4},
      {{kReadSettings, kPrinterListDone, kWalkSettingItems}, kLoadMediaCache, 0, 90, 4},
      {{kReadSettings}, kLoadMediaCache, 100, 0, 4},
      {{}, kPages, 100, 99, 7},
      {{}, kOpenPrinter, 0, 3, 6},
      {{}, 512, 100, 0, 0},
      {{}, kReadSettings, 1000, 30, 0},
  };
  for (const auto& c : cases) {
    record->Reset();
    Report(c.earlier);
    record->ReportPhase(c.phase, c.percent);
    ProgressSnapshot s = record->Snapshot();
    EXPECT_EQ(s.progress, c.progress) << "phase " << c.phase;
    EXPECT_EQ(s.messageId, c.messageId) << "phase " << c.phase;
  }
}

TEST_F(ProgressRecordTest, ItemAndPageProgress) {
  Report({kReadSettings, kPrinterListDone});
  record->SetItemPosition(3, 10);
  record->ReportItemProgress(kBuildMediaCache, 1, 2);
  EXPECT_EQ(record->Snapshot().progress, 37);  // floor(80 * 0.3325 + 10 + 0.5)

  record->Reset();
  record->ReportItemProgress(kPages, 1, 4);  // unknown position: plain fraction
  EXPECT_EQ(record->Snapshot().progress, 55);

  record->Reset();
  record->SetItemPosition(0, 0);
  // With a total of zero items the report is dropped, so no phase counts as done.
  record->ReportItemProgress(kPages, 1, 2);  // no items: nothing reported
  EXPECT_EQ(record->Snapshot().phasesDone, 0u);

  record->Reset();
  record->SetPagePosition(1, 2);
  // Page 2 of 2, stage 2 done: 1 * 20 + 50 + 20 = 90 percent of the page
  // phase, floor(59 * 0.9 + 40 + 0.5) overall.
  record->ReportPageStage(1, 1, 2);
  EXPECT_EQ(record->Snapshot().progress, 93);
  record->ReportPageStage(1, 0.2, 1);  // total rounds to 0: nothing
  EXPECT_EQ(record->Snapshot().progress, 93);
}

// A poll copies the progress and the result code into the caller's document. After Finish, the
// first poll gives 100, the job's error code and the result document's members, and later polls
// return code 0, so the code is reported only once.
TEST_F(ProgressRecordTest, PollReportsJobCodeOnceWhenFinished) {
  ClearErrorDetail();
  UpdateProgress command("ProgressForPrintPage", &ProgressCallback);
  JsonParameter poll;
  poll.AddBool(JKEY_PRINTER_FUNC_CANCEL, false);
  ProgressCallback(command, poll);
  EXPECT_EQ(poll.GetNumber(JKEY_PRINTER_PROGRESS_VALUE), 0);
  EXPECT_EQ(poll.GetNumber(RESULT_KEY), 0);
  EXPECT_FALSE(record->IsCancelled());

  {
    // Raised inside the scope, the value is kept as the job's own error code, which the finished
    // poll then reports.
    JobErrorScope job;
    RaiseErrorDetail(0x40);
  }
  JsonParameter result;
  result.AddString(JKEY_PRINTER_JSON_PATH, "/tmp/list.json");
  record->SetResultDocument(result);
  record->Finish();

  JsonParameter first;  // no cancel member: reads as a cancellation request
  ProgressCallback(command, first);
  EXPECT_TRUE(record->IsCancelled());
  EXPECT_EQ(first.GetNumber(JKEY_PRINTER_PROGRESS_VALUE), 100);
  EXPECT_EQ(first.GetNumber(RESULT_KEY), 0x40);
  EXPECT_EQ(first.GetString(JKEY_PRINTER_JSON_PATH), "/tmp/list.json");

  JsonParameter second;
  ProgressCallback(command, second);
  EXPECT_EQ(second.GetNumber(RESULT_KEY), 0);
  EXPECT_EQ(second.GetNumber(JKEY_PRINTER_PROGRESS_VALUE), 100);
}

}  // namespace
