// Drives engine binaries over pipes the way the front end does.
#include <gtest/gtest.h>

#include "engine/core/JsonKeys.h"
#include "tests/image/EngineReasons.h"
#include "tests/support/RenderhostProcess.h"
#include "tests/support/TestSupport.h"

using testsupport::RenderhostProcess;

namespace {

constexpr char kPoll[] = R"({"JKEY_PRINTER_FUNC_CANCEL":false})";

// Polls until the job reports 100 and returns that poll's reply.
JsonParameter PollUntilDone(RenderhostProcess& engine, const char* pollCommand,
                            const char* pollDocument = kPoll) {
  auto done = engine.PollUntilDone(pollCommand, pollDocument);
  if (!done) {
    ADD_FAILURE() << "job did not finish";
    return JsonParameter();
  }
  return *done;
}

TEST(Protocol, SynchronousReplyIsTheRequestDocumentPercentEncoded) {
  RenderhostProcess engine;
  engine.Send("ProgressForPrintPage",
              R"({"JKEY_PRINTER_FUNC_CANCEL":false,"keep":"a b+c,d%\u00e9"})");
  auto line = engine.ReadLine();
  ASSERT_TRUE(line);
  // Every byte travels as %XY.
  ASSERT_EQ(line->size() % 3, 0u);
  for (size_t i = 0; i < line->size(); i += 3) ASSERT_EQ((*line)[i], '%');
  JsonParameter reply;
  ASSERT_EQ(reply.Parse(RenderhostProcess::PercentDecode(*line)), 0);
  EXPECT_EQ(reply.GetString("keep"), "a b+c,d%\xc3\xa9");
  EXPECT_EQ(reply.Serialize(),
            "{\"JKEY_PRINTER_FUNC_CANCEL\":false,\"JKEY_PRINTER_PROGRESS_MESSAGE_ID\":0,"
            "\"JKEY_PRINTER_PROGRESS_VALUE\":0,\"RESULT_KEY\":0,\"keep\":\"a b+c,d%\xc3\xa9\"}");
  EXPECT_EQ(engine.CloseAndWait(), 0);
}

TEST(Protocol, RequestsWithoutReplyAreSkipped) {
  RenderhostProcess engine;
  // None of these may produce a line: one field, unknown command, a
  // document that is not an object or array, an empty document, a cut
  // percent pair that empties the document.
  engine.SendRaw(
      "ImageTypes\nNoSuchCommand,{}\nProgressForPrintPage,5\n"
      "ProgressForPrintPage,\nProgressForPrintPage,%zz{}\n");
  // Two requests on one line separated by a space are two requests.
  engine.SendRaw("ProgressForPrintPage,{\"n\":1} ProgressForPrintPage,{\"n\":2}\n");
  auto first = engine.ReadReply();
  auto second = engine.ReadReply();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetNumber("n"), 1);
  EXPECT_EQ(second->GetNumber("n"), 2);
  EXPECT_FALSE(engine.ReadLine(300));
  // The last request was answered by its callback: exit status 0.
  EXPECT_EQ(engine.CloseAndWait(), 0);
}

TEST(Protocol, ExitStatusIsTheLastRequestsResult) {
  RenderhostProcess engine;
  engine.SendRaw("ProgressForPrintPage,{}\nNoSuchCommand,{}\n");
  ASSERT_TRUE(engine.ReadReply());
  EXPECT_EQ(engine.CloseAndWait(), 255);  // -1
}

TEST(Protocol, ResultKeyAlreadyInTheRequestIsKept) {
  RenderhostProcess engine;
  auto reply = engine.Call("ProgressForPrintSettings",
                           R"({"JKEY_PRINTER_FUNC_CANCEL":false,"RESULT_KEY":5})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetNumber(RESULT_KEY), 5);
}

TEST(Protocol, BadInputNeverStopsTheEngine) {
  RenderhostProcess engine;
  std::string deep = "ProgressForPrintPage," + std::string(100000, '[') + "\n";
  engine.SendRaw(deep);
  std::string bigString = "ProgressForPrintPage,{\"s\":\"" + std::string(20u << 20, 'x') + "\"}\n";
  engine.SendRaw(bigString);
  engine.SendRaw("ProgressForPrintPage,{\"bad\":\"\xff\xfe\"}\n");
  auto deepReply = engine.ReadReply();
  ASSERT_TRUE(deepReply);  // an array root is a document; the limit cuts it
  auto bigReply = engine.ReadLine(60000);
  ASSERT_TRUE(bigReply);
  EXPECT_GT(bigReply->size(), 60u << 20);
  auto invalidUtf8 = engine.ReadReply();
  ASSERT_TRUE(invalidUtf8);
  EXPECT_EQ(invalidUtf8->GetString("bad"), "\xff\xfe");
  EXPECT_TRUE(engine.Call("ProgressForPrintPage", kPoll));
}

// A request line over the 64 MiB cap is read to its end and dropped
// unanswered; the engine answers the next request.
TEST(Protocol, RequestsOverTheTokenCapAreDroppedUnanswered) {
  RenderhostProcess engine;
  const std::string head = "ProgressForPrintPage,{\"s\":\"";
  engine.SendRaw(head + std::string((64u << 20) + 1 - head.size(), 'x') + "\"}\n");
  engine.SendRaw("ProgressForPrintPage,{\"n\":3}\n");
  auto next = engine.ReadReply(60000);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetNumber("n"), 3);
}

class JobProtocol : public ::testing::Test {
 protected:
  RenderhostProcess engine{{}, QUILLOT_JOBHOST_PATH};
};

TEST_F(JobProtocol, StartBusyPollAndResult) {
  auto start = engine.Call("PrintPage", R"({"STEPS":60,"STEP_MS":5,"CODE":64})");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->Serialize(), "{\"RESULT_KEY\":0}");
  auto busy = engine.Call("CreatePrintSettingList", R"({"STEPS":1,"STEP_MS":1})");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->GetNumber(RESULT_KEY), 4096);

  auto running = engine.Call("ProgressForPrintPage", kPoll);
  ASSERT_TRUE(running);
  EXPECT_LT(running->GetInt(JKEY_PRINTER_PROGRESS_VALUE), 100);
  EXPECT_EQ(running->GetNumber(RESULT_KEY), 0);

  JsonParameter done = PollUntilDone(engine, "ProgressForPrintPage");
  EXPECT_EQ(done.GetNumber(RESULT_KEY), 64);  // the job's code, not lost to earlier polls
  auto after = engine.Call("ProgressForPrintPage", kPoll);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->GetNumber(RESULT_KEY), 0);
  EXPECT_EQ(after->GetInt(JKEY_PRINTER_PROGRESS_VALUE), 100);
}

// A job that has reported its end but not yet finished tearing down does
// not refuse the next start: the front end has the result and starts the
// next job at once; the start waits for the old thread. A job that is
// still running is refused, as above.
TEST_F(JobProtocol, StartRightAfterTheEndIsAccepted) {
  ASSERT_EQ(
      engine.Call("PrintPage", R"({"STEPS":1,"STEP_MS":1,"AFTER_MS":300})")->GetNumber(RESULT_KEY),
      0);
  EXPECT_EQ(PollUntilDone(engine, "ProgressForPrintPage").GetNumber(RESULT_KEY), 0);
  auto next = engine.Call("CreatePrintSettingList", R"({"STEPS":1,"STEP_MS":1,"CODE":64})");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetNumber(RESULT_KEY), 0);
  EXPECT_EQ(PollUntilDone(engine, "ProgressForPrintSettings").GetNumber(RESULT_KEY), 64);
}

// The record is reset before the job's thread runs: a poll right after an
// accepted start sees the new job even when its thread is slow to begin.
TEST_F(JobProtocol, PollAfterStartNeverSeesThePreviousJob) {
  ASSERT_EQ(engine.Call("PrintPage", R"({"STEPS":1,"STEP_MS":1,"CODE":64})")->GetNumber(RESULT_KEY),
            0);
  EXPECT_EQ(PollUntilDone(engine, "ProgressForPrintPage").GetNumber(RESULT_KEY), 64);
  ASSERT_EQ(engine.Call("PrintPage", R"({"HOLD_MS":400,"STEPS":1,"STEP_MS":1,"CODE":8})")
                ->GetNumber(RESULT_KEY),
            0);
  auto early = engine.Call("ProgressForPrintPage", kPoll);
  ASSERT_TRUE(early);
  EXPECT_LT(early->GetInt(JKEY_PRINTER_PROGRESS_VALUE), 100);
  EXPECT_EQ(early->GetNumber(RESULT_KEY), 0);
  EXPECT_EQ(PollUntilDone(engine, "ProgressForPrintPage").GetNumber(RESULT_KEY), 8);
}

// A front end that closes the reply stream ends the engine like the end of
// its input: no SIGPIPE, and the running job is finished first.
TEST_F(JobProtocol, ClosedReplyStreamLetsTheRunningJobFinish) {
  testsupport::TempDir dir;
  const std::string done = dir.file("done");
  engine.CloseReplies();
  engine.Send("PrintPage", R"({"STEPS":40,"STEP_MS":5,"MARKER":")" + done + "\"}");
  engine.Send("ProgressForPrintPage", kPoll);
  const int status = engine.CloseAndWait();
  EXPECT_LT(status, 128) << "ended by a signal";
  EXPECT_EQ(testsupport::ReadFile(done), "completed");
}

TEST_F(JobProtocol, SettingsJobReportsItsResultFile) {
  ASSERT_EQ(
      engine
          .Call("CreatePrintSettingList", R"({"STEPS":1,"STEP_MS":1,"RESULT_PATH":"/x/list.json"})")
          ->GetNumber(RESULT_KEY),
      0);
  JsonParameter done = PollUntilDone(engine, "ProgressForPrintSettings");
  EXPECT_EQ(done.GetString(JKEY_PRINTER_JSON_PATH), "/x/list.json");
  EXPECT_EQ(done.GetNumber(RESULT_KEY), 0);
}

TEST_F(JobProtocol, PollWithoutCancelMemberCancelsTheJob) {
  ASSERT_TRUE(engine.Call("PrintPage", R"({"STEPS":12000,"STEP_MS":5,"CANCEL_CODE":2})"));
  // Every poll overwrites the request, so keep asking.
  JsonParameter done = PollUntilDone(engine, "ProgressForPrintPage", "{}");
  EXPECT_EQ(done.GetNumber(RESULT_KEY), 2);
}

TEST_F(JobProtocol, EmptyDocumentFailsToStartAndLeavesTheWorkerFree) {
  auto refused = engine.Call("PrintPage", "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetNumber(RESULT_KEY), 32768);
  engine.SendRaw("PrintPage,\n");  // trailing comma: no document either
  auto trailing = engine.ReadReply();
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->GetNumber(RESULT_KEY), 32768);
  auto accepted = engine.Call("PrintPage", R"({"STEPS":1,"STEP_MS":1})");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->GetNumber(RESULT_KEY), 0);
}

// The loop's own refusals of a job start say why (QUILLOT_LOG=1).
TEST(JobStartReasons, RefusedStartsSayWhy) {
  reasontest::LoggingEngine engine(QUILLOT_JOBHOST_PATH);
  EXPECT_TRUE(reasontest::SaysWhy(engine.Call("PrintPage", std::string()), 32768,
                                  {"PrintPage not started", "no document"}));
  ASSERT_EQ(engine.Call("PrintPage", R"({"STEPS":3000,"STEP_MS":10})").code, 0u);
  EXPECT_TRUE(reasontest::SaysWhy(engine.Call("CreatePrintSettingList", R"({"STEPS":1})"), 4096,
                                  {"CreatePrintSettingList refused", "a job is still running"}));
  engine.Call("ProgressForPrintPage", R"({"JKEY_PRINTER_FUNC_CANCEL":true})");
}

TEST_F(JobProtocol, UnparsableJobDocumentLeavesProgressUntouched) {
  ASSERT_EQ(engine.Call("PrintPage", "not json")->GetNumber(RESULT_KEY), 0);
  // A second start is refused as busy until the first job has ended.
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = engine.Call("PrintPage", "not json")->GetNumber(RESULT_KEY) == 0;
  }
  ASSERT_TRUE(ended);
  auto poll = engine.Call("ProgressForPrintPage", kPoll);
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->GetInt(JKEY_PRINTER_PROGRESS_VALUE), 0);
}

TEST_F(JobProtocol, EndOfInputWaitsForTheRunningJob) {
  testsupport::TempDir dir;
  const std::string done = dir.file("done");
  ASSERT_EQ(engine.Call("PrintPage", R"({"STEPS":60,"STEP_MS":5,"MARKER":")" + done + "\"}")
                ->GetNumber(RESULT_KEY),
            0);
  EXPECT_EQ(engine.CloseAndWait(), 0);  // the accepted start was the last request
  EXPECT_EQ(testsupport::ReadFile(done), "completed") << "the engine ended before its job";
}

}  // namespace
