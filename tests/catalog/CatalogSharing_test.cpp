// The catalogue shared: a synchronous command while a job rebuilds the
// catalogue in the same engine, and two engines extending the same cache
// file in one driver-data folder.
#include <gtest/gtest.h>

#include <set>

#include "tests/catalog/CatalogPage.h"
#include "tests/catalog/CatalogSession.h"
#include "tests/print/PrintSession.h"

using catalogtest::CatalogSession;
using json = nlohmann::json;

namespace {

// Builds the queues.json text the folder spooler reads: an object holding a queues array.
std::string Queues(std::initializer_list<json> queues) {
  json list = json::array();
  for (const json& q : queues) list.push_back(q);
  return json{{"queues", list}}.dump();
}
json Queue(const std::string& name, const std::string& driver, bool isDefault = false) {
  return {{"name", name}, {"driver", driver}, {"default", isDefault}};
}

// The code GetMediaParam answers while the catalogue job runs; these tests accept it beside 0.
constexpr int kBusy = 4096;

// -1 stands for no reply at all and equals no accepted code, so an engine that stopped answering
// fails the checks.
int Code(const std::optional<JsonParameter>& reply) {
  return reply ? static_cast<int>(reply->GetNumber(RESULT_KEY)) : -1;
}

}  // namespace

TEST(CatalogSharing, GetMediaParamWhileTheCatalogueIsRebuiltAnswersBusyOrWhole) {
  CatalogSession s(Queues(
      {Queue("Desk", drivertest::kDesktop, true), Queue("Plotter", drivertest::kLargeFormat)}));
  // A first full build gives GetMediaParam a catalogue to read between rounds.
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  const json media = {{JKEY_PRINTER_VEX_FOLDER, s.Vex()},
                      {JKEY_PRINTER_JSON_PATH, s.Folder() + "/media.json"},
                      {JKEY_PRINTER_QUEUE_NAME, "Desk"},
                      {JKEY_PRINTER_MEDIA_ID, 9}};
  int busy = 0;
  // Three rounds give the loop several chances to land inside a rebuild; one busy answer over all
  // rounds is enough.
  for (int round = 0; round < 3; ++round) {
    // Without caches the full refresh walks both drivers again, replacing
    // the catalogue's driver binding on the way.
    for (const auto& e : std::filesystem::directory_iterator(s.Vex()))
      if (e.path().filename().string().rfind("PRN_", 0) == 0) std::filesystem::remove(e.path());
    // The job is started on the engine directly, not through Create, so the test can put its own
    // calls between the polls.
    ASSERT_EQ(Code(s.Engine().Call("CreatePrintSettingList", s.Request(0, nullptr).dump())), 0);
    for (;;) {
      const int code = Code(s.Engine().Call("GetMediaParam", media.dump()));
      // At every point of the rebuild the answer is a whole result or busy, never another failure.
      ASSERT_TRUE(code == 0 || code == kBusy) << code;
      busy += code == kBusy ? 1 : 0;
      auto poll =
          s.Engine().Call("ProgressForPrintSettings", R"({"JKEY_PRINTER_FUNC_CANCEL":false})");
      ASSERT_TRUE(poll) << "the engine answers";
      // Progress 100 ends the round, and the job must still finish with 0 despite the queries in
      // between.
      if (poll->GetNumber(JKEY_PRINTER_PROGRESS_VALUE) >= 100) {
        EXPECT_EQ(Code(poll), 0);
        break;
      }
    }
    // Once the job is done, the same query succeeds outright.
    EXPECT_EQ(Code(s.Engine().Call("GetMediaParam", media.dump())), 0);
  }
  EXPECT_GT(busy, 0) << "GetMediaParam met the running job";
  // No fault and, in the ThreadSanitizer tree, no report: the engine ends
  // with the result of its last request.
  EXPECT_EQ(s.Engine().CloseAndWait(), 0);
}

TEST(CatalogSharing, ASynchronousCommandLeavesTheJobsProgressAlone) {
  CatalogSession s(Queues({Queue("Desk", drivertest::kDesktop, true)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  const json media = {{JKEY_PRINTER_VEX_FOLDER, s.Vex()},
                      {JKEY_PRINTER_JSON_PATH, s.Folder() + "/media.json"},
                      {JKEY_PRINTER_QUEUE_NAME, "Desk"},
                      {JKEY_PRINTER_MEDIA_ID, 14}};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Code(s.Engine().Call("GetMediaParam", media.dump())), 0);
    auto poll =
        s.Engine().Call("ProgressForPrintSettings", R"({"JKEY_PRINTER_FUNC_CANCEL":false})");
    ASSERT_TRUE(poll);
    // Only the settings job's progress is read, so a GetMediaParam that reset it would show below
    // 100 here.
    EXPECT_EQ(poll->GetNumber(JKEY_PRINTER_PROGRESS_VALUE), 100)
        << "the finished job still reads finished";
    // The restart drops the engine, so the next round's GetMediaParam is served from the cache
    // files alone.
    s.Restart();  // a fresh engine loads the cache files for GetMediaParam
    // Kind 2 on Desk gives the new engine a finished settings job for the next round's poll.
    ASSERT_EQ(s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}})).code, 0);
  }
}

TEST(CatalogSharing, GetMediaParamDuringAPrintLeavesThePrintsProgressAlone) {
  // An A4 page at 720 dpi prints long enough to be asked about a media while
  // its pages are drawn (progress message 7).
  printtest::PrintSession session;
  // A null set means the resolution of paper 1, media 9 and quality 3 failed.
  const json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 1},
                                       {JKEY_PRINTER_MEDIA_ID, 9},
                                       {JKEY_PRINTER_QUALITY_ID, 3},
                                       {JKEY_PRINTER_QUALITY_NAME, "Standard"}});
  ASSERT_FALSE(set.is_null());
  const printtest::Photo photo = session.MakePhoto("quads", 320, 240, 8);
  const std::string pagePath = session.Work("page.json");
  // The page takes the paper info of the resolution just made, so its paper matches set.
  testsupport::WriteFile(
      pagePath,
      catalogtest::PageDocument(session.LastResult()[JKEY_PRINTER_PAPERINFO], photo).dump());
  const json media = {{JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                      {JKEY_PRINTER_JSON_PATH, session.Work("media.json")},
                      {JKEY_PRINTER_QUEUE_NAME, "Studio"},
                      {JKEY_PRINTER_MEDIA_ID, 14}};
  testsupport::RenderhostProcess& engine = session.Catalog().Engine();
  ASSERT_EQ(Code(engine.Call("PrintPage", json{{JKEY_PAGE_JSON_PATH, pagePath},
                                               {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                                               {JKEY_PRINTER_CURRENTSET, set}}
                                              .dump())),
            0);
  const std::string poll = R"({"JKEY_PRINTER_FUNC_CANCEL":false})";
  int checked = 0;
  // The loop polls without pause; only polls that find the print at message 7 lead to a query.
  for (;;) {
    auto before = engine.Call("ProgressForPrintPage", poll);
    ASSERT_TRUE(before);
    if (before->GetNumber(JKEY_PRINTER_PROGRESS_VALUE) >= 100) {
      EXPECT_EQ(Code(before), 0);
      break;
    }
    if (before->GetInt(JKEY_PRINTER_PROGRESS_MESSAGE_ID) != 7) continue;
    const int code = Code(engine.Call("GetMediaParam", media.dump()));
    EXPECT_TRUE(code == 0 || code == kBusy) << code;
    // A poll right after the query shows whether the query disturbed the print's progress.
    auto after = engine.Call("ProgressForPrintPage", poll);
    ASSERT_TRUE(after);
    if (after->GetNumber(JKEY_PRINTER_PROGRESS_VALUE) >= 100) {
      EXPECT_EQ(Code(after), 0);
      break;
    }
    // If the print has not finished meanwhile, its message must still be 7, not one from the media
    // query.
    EXPECT_EQ(after->GetInt(JKEY_PRINTER_PROGRESS_MESSAGE_ID), 7) << "the print's own phase";
    ++checked;
  }
  EXPECT_GT(checked, 0) << "GetMediaParam was asked while pages were drawn";
}

TEST(CatalogSharing, TwoEnginesExtendingOneCacheLoseNoPaperSize) {
  CatalogSession a(Queues({Queue("Desk", drivertest::kDesktop, true)}));
  // A second renderhost on the same spooler folder and HOME. Both engines use the vex folder that
  // a's requests name.
  testsupport::RenderhostProcess b({{"QUILLOT_SPOOLER", "folder:" + a.Folder()},
                                    {"QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir()},
                                    {"HOME", a.Folder()}});
  // Both engines build the catalogue first, and b writes its result to a file of its own.
  ASSERT_EQ(a.Create(a.Request(0, nullptr)).code, 0);
  json bRequest = a.Request(0, nullptr);
  bRequest[JKEY_PRINTER_JSON_PATH] = a.Folder() + "/result-b.json";
  ASSERT_EQ(Code(b.Call("CreatePrintSettingList", bRequest.dump())), 0);
  ASSERT_EQ(Code(b.PollUntilDone("ProgressForPrintSettings")), 0);

  // Each round both engines add a user-defined size of their own (change
  // kind 3: a size that went missing from the file fails with code 8).
  std::set<std::string> added;
  for (int round = 0; round < 6; ++round) {
    // Paper size 10001 with width and height is a user-defined size. Its key, 256_width_3000, is
    // the form UserSizeKey produces and is recorded for the final check.
    auto userSize = [&](int width, const std::string& resultPath) {
      json r = a.Request(3, {{JKEY_PRINTER_QUEUE_NAME, "Desk"},
                             {JKEY_PRINTER_PAPERSOURCE_ID, 7},
                             {JKEY_PRINTER_MEDIA_ID, 9},
                             {JKEY_PRINTER_PAPER_SIZE_ID, 10001},
                             {JKEY_PRINTER_PAPER_USERDEF_WIDTH, width},
                             {JKEY_PRINTER_PAPER_USERDEF_HEIGHT, 3000}});
      r[JKEY_PRINTER_JSON_PATH] = resultPath;
      added.insert("256_" + std::to_string(width) + "_3000");
      return r.dump();
    };
    // a's job is started, then b's, before either is polled, so both work on the same cache file
    // at once.
    ASSERT_EQ(
        Code(a.Engine().Call("CreatePrintSettingList", userSize(2000 + round, a.ResultPath()))), 0);
    // The widths 2000 + round and 2500 + round never repeat, so each of the twelve keys is new to
    // the file.
    ASSERT_EQ(Code(b.Call("CreatePrintSettingList",
                          userSize(2500 + round, a.Folder() + "/result-b.json"))),
              0);
    EXPECT_EQ(Code(a.Engine().PollUntilDone("ProgressForPrintSettings")), 0) << "round " << round;
    EXPECT_EQ(Code(b.PollUntilDone("ProgressForPrintSettings")), 0) << "round " << round;
  }
  // at() throws when PageSizeInfo is missing or the file did not parse, so a damaged file fails
  // the test.
  const json cache =
      json::parse(testsupport::ReadFile(a.Vex() + "/PRN_Desk_IK_3.json"), nullptr, false)
          .at("PageSizeInfo");
  // A write by one engine that dropped a key added by the other shows up here as a missing key.
  for (const std::string& key : added) EXPECT_TRUE(cache.contains(key)) << key;
}
