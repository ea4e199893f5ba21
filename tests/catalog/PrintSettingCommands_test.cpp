// The five catalogue commands through the real engine on a folder spooler.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "tests/catalog/CatalogSession.h"
#include "tests/catalog/HeldQueueList.h"
#include "tests/platform/RecorderSupport.h"

using catalogtest::CatalogSession;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Builds the text of the folder spooler's queues.json as {"queues": [...]}, keeping the given
// queues in order.
std::string Queues(std::initializer_list<json> queues) {
  json list = json::array();
  for (const json& q : queues) list.push_back(q);
  return json{{"queues", list}}.dump();
}
json Queue(const std::string& name, const std::string& driver, bool isDefault = false) {
  return {{"name", name}, {"driver", driver}, {"default", isDefault}};
}
// A queue whose custom configuration changed at stamp (Unix seconds).
json ChangedQueue(const std::string& name, const std::string& driver, int64_t stamp) {
  json q = Queue(name, driver, true);
  q["data"] = {{"CustomCFGTimeStamp", stamp}};
  return q;
}

// Uses json::at, so a result without a current set throws and fails the test instead of reading a
// null.
const json& Set(const json& result) { return result.at(JKEY_PRINTER_CURRENTSET); }

// Collects the JKEY_PRINTER_ID of every entry, so that a selected identifier can be looked up
// among the offered ones.
json Ids(const json& list) {
  json ids = json::array();
  for (const json& e : list) ids.push_back(e.at(JKEY_PRINTER_ID));
  return ids;
}

bool Contains(const json& array, const json& value) {
  return std::find(array.begin(), array.end(), value) != array.end();
}

// Parsing with exceptions off turns unreadable text into a discarded value. The error then shows
// up at the caller's .at(), not inside the helper.
json ReadJson(const std::string& path) {
  return json::parse(testsupport::ReadFile(path), nullptr, false);
}

// No temporary file of an atomic write is left anywhere in folder.
void ExpectNoTemporaryFiles(const std::string& folder) {
  // rfind with position 0 only matches at the start of the name, so only names beginning with
  // ".tmp-" fail.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    EXPECT_NE(e.path().filename().string().rfind(".tmp-", 0), 0u) << e.path();
}

// Every file of folder (relative path -> bytes).
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  // Keys are paths relative to folder and values are whole contents, so comparing two maps checks
  // names and bytes in one step, whatever the iteration order.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fs::relative(e.path(), folder).string()] = testsupport::ReadFile(e.path().string());
  return files;
}

constexpr uint32_t kOther = 0x8000;
// A progress poll that asks for cancellation; CancelledJobLeavesConsistentFiles sends it on every
// poll.
constexpr char kCancelPoll[] = R"({"JKEY_PRINTER_FUNC_CANCEL":true})";

}  // namespace

// Each case starts a fresh session with a single default queue, so every answer comes from an
// empty driver-data folder.
TEST(CreatePrintSettingList, EachModelAnswersOnAFreshCatalogue) {
  struct Case {
    const char* driver;
    int inkSet;
    int printerType;
    bool roll;
    const char* profileName;  // null: the media's own profile
  };
  // The older driver has no extension table, so no media profiles: it prints
  // with the engine's standard output profile.
  for (const Case& c : {Case{drivertest::kDesktop, 3, 1, false, nullptr},
                        Case{drivertest::kLargeFormat, 7, 2, true, nullptr},
                        Case{drivertest::kOlder, 1, 1, false, "sRGB IEC61966-2.1"}}) {
    SCOPED_TRACE(c.driver);
    // The queue is always named Studio, so the cache file names depend only on the ink set, e.g.
    // PRN_Studio_IK_7.json for the large-format case.
    CatalogSession s(Queues({Queue("Studio", c.driver, true)}));
    auto r = s.Create(s.Request(0, nullptr));
    ASSERT_EQ(r.code, 0) << r.reply.dump();
    ASSERT_TRUE(r.result.is_object());
    EXPECT_EQ(r.reply.value(JKEY_PRINTER_JSON_PATH, ""), s.ResultPath());
    const json& set = Set(r.result);
    EXPECT_EQ(set.at(JKEY_PRINTER_MODEL_NAME), c.driver);
    EXPECT_EQ(set.at(JKEY_PRINTER_QUEUE_NAME), "Studio");
    EXPECT_EQ(set.at(JKEY_PRINTER_TYPE), c.printerType);
    EXPECT_EQ(set.at(JKEY_PRINTER_SUPPORT_ROLLPAPER), c.roll ? 1 : 0);
    EXPECT_TRUE(Contains(Ids(set.at(JKEY_PRINTER_MEDIA_LIST)), set.at(JKEY_PRINTER_MEDIA_ID)));
    EXPECT_TRUE(Contains(Ids(set.at(JKEY_PRINTER_QUALITY_LIST)), set.at(JKEY_PRINTER_QUALITY_ID)));
    EXPECT_TRUE(
        Contains(Ids(set.at(JKEY_PRINTER_PAPERSOURCE_LIST)), set.at(JKEY_PRINTER_PAPERSOURCE_ID)));
    // Every model must point at an existing profile file. Only the older driver's name is pinned,
    // because the other two take the profile of the selected media.
    EXPECT_TRUE(fs::exists(set.at(JKEY_ICC_PROFILE_PATH).get<std::string>()));
    if (c.profileName) {
      EXPECT_EQ(set.at(JKEY_ICC_PROFILE_NAME), c.profileName);
    }
    EXPECT_EQ(r.result.at(JKEY_COLORSETTING_INK_LIST).at(JKEY_COLORSETTING_INK_CMM), 1);
    EXPECT_GT(r.result.at(JKEY_PRINTER_PAPERINFO).at(JKEY_PRINTER_PAPER_WIDTH), 0);
    const std::string cache = s.Vex() + "/PRN_Studio_IK_" + std::to_string(c.inkSet) + ".json";
    ASSERT_TRUE(fs::exists(cache));
    // A cache written now must carry this version string. CorruptCachesAreRebuilt relies on an
    // older string counting as stale.
    EXPECT_EQ(ReadJson(cache).at("CacheVersion"), "202207280");
    EXPECT_TRUE(fs::exists(s.Vex() + "/QEN_Studio_IK_" + std::to_string(c.inkSet) + ".json"));
    const json list = ReadJson(s.Vex() + "/PrinterListCache.json");
    EXPECT_EQ(list.at("PrinterList").at(0).at("InkSetID"), c.inkSet);
    // Checks the whole session folder, not only the data folder, because the result file is
    // written as well.
    ExpectNoTemporaryFiles(s.Folder());
  }
  // Picked after another printer (change kind 1), the older one answers too.
  CatalogSession s(
      Queues({Queue("Desk", drivertest::kDesktop, true), Queue("Old", drivertest::kOlder)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  auto old = s.Create(s.Request(1, {{JKEY_PRINTER_QUEUE_NAME, "Old"}}));
  ASSERT_EQ(old.code, 0) << old.reply.dump();
  EXPECT_EQ(Set(old.result).at(JKEY_PRINTER_QUEUE_NAME), "Old");
  EXPECT_EQ(old.result.at(JKEY_PRINTER_PRINTER_LIST).size(), 2u);
}

TEST(CreatePrintSettingList, ListKeepsSupportedQueuesAndTheirDefault) {
  // Nobody's driver is unknown, so it is dropped. Desk moves to index 0 and Plotter, the third
  // queue in the file, becomes DefaultPrinter 1.
  CatalogSession s(Queues({Queue("Nobody", "Unknown Maker 1"), Queue("Desk", drivertest::kDesktop),
                           Queue("Plotter", drivertest::kLargeFormat, true)}));
  auto r = s.Create(s.Request(0, nullptr));
  ASSERT_EQ(r.code, 0) << r.reply.dump();
  const json list = ReadJson(s.Vex() + "/PrinterListCache.json");
  ASSERT_EQ(list.at("PrinterList").size(), 2u);
  EXPECT_EQ(list.at("PrinterList").at(0).at("PrinterID"), "Desk");
  EXPECT_EQ(list.at("DefaultPrinter"), 1);
  EXPECT_EQ(Set(r.result).at(JKEY_PRINTER_QUEUE_NAME), "Plotter");
  EXPECT_EQ(r.result.at(JKEY_PRINTER_PRINTER_LIST).size(), 2u);

  // Change kind 1: the user picks the other printer; its cache is built once.
  auto picked = s.Create(s.Request(1, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}}));
  ASSERT_EQ(picked.code, 0) << picked.reply.dump();
  EXPECT_EQ(Set(picked.result).at(JKEY_PRINTER_QUEUE_NAME), "Desk");
  const std::string deskCache = s.Vex() + "/PRN_Desk_IK_3.json";
  const std::string before = testsupport::ReadFile(deskCache);
  const auto stamp = fs::last_write_time(deskCache);
  // A second pick of the same printer must reuse the cache. An unchanged write time and unchanged
  // bytes show that it was not rewritten.
  auto again = s.Create(s.Request(1, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}}));
  ASSERT_EQ(again.code, 0);
  EXPECT_EQ(fs::last_write_time(deskCache), stamp);
  EXPECT_EQ(testsupport::ReadFile(deskCache), before);
}

TEST(CreatePrintSettingList, APrinterWhoseCacheCannotBeBuiltIsDropped) {
  // The fixture model's driver names no media profile, so its cache cannot
  // be built. As the default it is removed and the next printer answers.
  drivertest::PrivateDriverDir drivers({testsupport::SourceDir() + "/drivers/models/px820.json",
                                        drivertest::FixtureDir() + "/uncacheable.json"});
  const std::map<std::string, std::string> env = {{"QUILLOT_DRIVER_DIR", drivers.path()}};
  CatalogSession s(
      Queues({Queue("Odd", "Test Uncacheable", true), Queue("Desk", drivertest::kDesktop)}), env);
  auto r = s.Create(s.Request(0, nullptr));
  ASSERT_EQ(r.code, 0) << r.reply.dump();
  EXPECT_EQ(Set(r.result).at(JKEY_PRINTER_QUEUE_NAME), "Desk");
  const json list = ReadJson(s.Vex() + "/PrinterListCache.json");
  ASSERT_EQ(list.at("PrinterList").size(), 1u);
  EXPECT_EQ(list.at("PrinterList").at(0).at("PrinterID"), "Desk");
  EXPECT_EQ(list.at("DefaultPrinter"), 0);

  // With the unbuildable queue as the only one, no printer is left: code 1 and no result path.
  CatalogSession alone(Queues({Queue("Odd", "Test Uncacheable", true)}), env);
  auto none = alone.Create(alone.Request(0, nullptr));
  EXPECT_EQ(none.code, 1);
  EXPECT_FALSE(none.reply.contains(JKEY_PRINTER_JSON_PATH));
}

TEST(CreatePrintSettingList, ResolvesRequestsAgainstTheCache) {
  CatalogSession s(Queues({Queue("Desk", drivertest::kDesktop, true)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);

  // A3 was not walked at first: the cache is extended with it on demand.
  auto a3 = s.Create(s.Request(3, {{JKEY_PRINTER_QUEUE_NAME, "Desk"},
                                   {JKEY_PRINTER_PAPER_SIZE_ID, 2},
                                   {JKEY_PRINTER_MEDIA_ID, 9}}));
  ASSERT_EQ(a3.code, 0) << a3.reply.dump();
  EXPECT_EQ(Set(a3.result).at(JKEY_PRINTER_PAPER_SIZE_ID), 2);
  EXPECT_TRUE(ReadJson(s.Vex() + "/PRN_Desk_IK_3.json").at("PageSizeInfo").contains("2"));

  // Change kind 3 for a size the printer does not have: code 8.
  auto bad =
      s.Create(s.Request(3, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}, {JKEY_PRINTER_PAPER_SIZE_ID, 12}}));
  EXPECT_EQ(bad.code, 8);

  // Borderless in the cassette: the driver variant is chosen, the display
  // source answered, margins vanish; page colour type 4 is the film colour.
  auto borderless = s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"},
                                           {JKEY_PRINTER_PAPERSOURCE_ID, 7 * 65536 + 2},
                                           {JKEY_PRINTER_PAPER_SIZE_ID, 1},
                                           {JKEY_PRINTER_MEDIA_ID, 9},
                                           {JKEY_PRINTER_BORDER_TYPE, 1},
                                           {JKEY_PAGE_COLOR_TYPE, 4}}));
  ASSERT_EQ(borderless.code, 0) << borderless.reply.dump();
  const json& set = Set(borderless.result);
  EXPECT_EQ(set.at(JKEY_PRINTER_PAPERSOURCE_ID), 7 * 65536 + 2) << "feed source kept";
  EXPECT_EQ(set.at(JKEY_PRINTER_BORDER_TYPE), 1);
  EXPECT_EQ(set.at(JKEY_PAGE_COLOR_TYPE), 4);
  const json& paper = borderless.result.at(JKEY_PRINTER_PAPERINFO);
  // A borderless page may have zero or negative margins, so only an upper bound is checked.
  EXPECT_LE(paper.at(JKEY_PRINTER_PAPER_MARGIN_LEFT), 0);
  EXPECT_EQ(borderless.result.at(JKEY_COLORSETTING_INK_LIST).at(JKEY_COLORSETTING_INK_FILM), 1);

  // A user-defined size is added under its 256_ key.
  auto user = s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"},
                                     {JKEY_PRINTER_PAPER_SIZE_ID, 10001},
                                     {JKEY_PRINTER_PAPERSOURCE_ID, 7},
                                     {JKEY_PRINTER_MEDIA_ID, 9},
                                     {JKEY_PRINTER_PAPER_USERDEF_WIDTH, 2976.4},
                                     {JKEY_PRINTER_PAPER_USERDEF_HEIGHT, 4209.6}}));
  ASSERT_EQ(user.code, 0) << user.reply.dump();
  EXPECT_TRUE(
      ReadJson(s.Vex() + "/PRN_Desk_IK_3.json").at("PageSizeInfo").contains("256_2976_4210"));
  EXPECT_NEAR(user.result.at(JKEY_PRINTER_PAPERINFO).at(JKEY_PRINTER_PAPER_WIDTH).get<double>(),
              2976, 1);
  ExpectNoTemporaryFiles(s.Folder());
}

TEST(CreatePrintSettingList, QualityFollowsTheDriverAndTheRequestedName) {
  // Desktop model: media 9 offers Standard (3), High (4), Highest (5); media 3
  // Draft (2) and Standard (3). Requests in order, each from the state the
  // previous one left.
  struct Step {
    int kind, media, quality;
    const char* name;
    int expected;
    const char* why;
  } steps[] = {
      {2, 9, 5, "Highest", 5, "offered and named alike"},
      {2, 9, 3, "Highest", 5, "the name wins over another offered quality"},
      {2, 9, 3, "Standard", 3, "back to Standard"},
      {2, 3, 99, "Superfine", 3,
       "no such quality: the driver keeps Standard, which media 3 offers"},
      {2, 9, 99, "High", 4, "an unknown identifier with a known name"},
      {5, 3, 99, "Standard", 2, "change kind 5 does not ask the driver: the first offered"},
  };
  CatalogSession s(Queues({Queue("Desk", drivertest::kDesktop, true)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    auto r = s.Create(s.Request(step.kind, {{JKEY_PRINTER_QUEUE_NAME, "Desk"},
                                            {JKEY_PRINTER_MEDIA_ID, step.media},
                                            {JKEY_PRINTER_QUALITY_ID, step.quality},
                                            {JKEY_PRINTER_QUALITY_NAME, step.name}}));
    ASSERT_EQ(r.code, 0) << r.reply.dump();
    EXPECT_EQ(Set(r.result).at(JKEY_PRINTER_QUALITY_ID), step.expected);
    EXPECT_TRUE(Contains(Ids(Set(r.result).at(JKEY_PRINTER_QUALITY_LIST)), step.expected));
  }
}

TEST(CreatePrintSettingList, BadInputFailsWithItsCodeAndLosesNothing) {
  CatalogSession s(Queues({Queue("Desk", drivertest::kDesktop, true)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  const std::string listPath = s.Vex() + "/PrinterListCache.json";
  const std::string list = testsupport::ReadFile(listPath);

  // No change kind: read as a full refresh with an empty request.
  json noKind = s.Request(0, nullptr);
  // Removing the change-kind key must still succeed. A request without it is handled like kind 0.
  noKind.erase(JKEY_PRINTER_CHANGED_PARAM);
  EXPECT_EQ(s.Create(noKind).code, 0);

  // Zero target resolution, absurd user size, missing current settings.
  json zero = s.Request(0, nullptr);
  zero[JKEY_PRINTER_TARGETRESOLUTION] = 0;
  // kOther is the code for values the engine rejects outright, here a zero resolution and below a
  // size of 1e300 by -5.
  EXPECT_EQ(s.Create(zero).code, static_cast<int>(kOther));
  auto absurd = s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"},
                                       {JKEY_PRINTER_PAPER_SIZE_ID, 10001},
                                       {JKEY_PRINTER_PAPER_USERDEF_WIDTH, 1e300},
                                       {JKEY_PRINTER_PAPER_USERDEF_HEIGHT, -5}}));
  EXPECT_EQ(absurd.code, static_cast<int>(kOther));
  // A change kind 4 request built with no settings fails with 0x100, the same value the storage
  // tests call unreadable.
  EXPECT_EQ(s.Create(s.Request(4, nullptr)).code, 0x100);
  EXPECT_EQ(s.Create(s.Request(2, {{JKEY_PRINTER_MEDIA_ID, 10002}})).code,
            4);  // no user media description

  // queues.json broken: the list cannot be built, the cache stays as it was.
  testsupport::WriteFile(s.Folder() + "/queues.json", "{\"queues\": [");
  auto broken = s.Create(s.Request(0, nullptr));
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(testsupport::ReadFile(listPath), list);

  // A driver-data folder that is a file.
  json fileFolder = s.Request(0, nullptr);
  // Points the data folder at a regular file, the already broken queues.json. No cache can be
  // written there, so the call fails with 1.
  fileFolder[JKEY_PRINTER_VEX_FOLDER] = s.Folder() + "/queues.json";
  EXPECT_EQ(s.Create(fileFolder).code, 1);
  ExpectNoTemporaryFiles(s.Folder());
  // The engine still serves.
  EXPECT_TRUE(s.Engine().Call("ProgressForPrintSettings", R"({"JKEY_PRINTER_FUNC_CANCEL":false})"));
}

TEST(CreatePrintSettingList, CorruptCachesAreRebuilt) {
  CatalogSession s(Queues({Queue("Desk", drivertest::kDesktop, true)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  const std::string cache = s.Vex() + "/PRN_Desk_IK_3.json";
  const std::string good = testsupport::ReadFile(cache);
  for (const std::string& bad :
       {std::string(), good.substr(0, good.size() / 2), std::string("not json"),
        std::string(R"({"CacheVersion":"202001010"})"),
        good.substr(0, good.find("PageSizeList")) + "\"x\":1}"}) {
    testsupport::WriteFile(cache, bad);
    s.Restart();
    auto r = s.Create(s.Request(0, nullptr));
    ASSERT_EQ(r.code, 0) << r.reply.dump();
    EXPECT_EQ(ReadJson(cache).at("CacheVersion"), "202207280");
  }
  // A cache older than the queue's configuration change is rebuilt too.
  const auto now = std::chrono::system_clock::now();
  const int64_t nowSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  fs::last_write_time(cache, fs::last_write_time(cache) - std::chrono::hours(1));
  testsupport::WriteFile(s.Folder() + "/queues.json",
                         Queues({ChangedQueue("Desk", drivertest::kDesktop, nowSeconds - 600)}));
  const auto stamp = fs::last_write_time(cache);
  ASSERT_EQ(s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}})).code, 0);
  EXPECT_NE(fs::last_write_time(cache), stamp);
}

TEST(CreatePrintSettingList, CancelledJobLeavesConsistentFiles) {
  CatalogSession s(Queues(
      {Queue("Desk", drivertest::kDesktop, true), Queue("Plotter", drivertest::kLargeFormat)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  const std::map<std::string, std::string> before = FilesIn(s.Vex());
  // The result file is removed so that its absence after the cancelled job shows the job wrote
  // none.
  fs::remove(s.ResultPath());

  // A full refresh is held where it reads the queue list, after it has reset
  // its progress record and before its first cancellation check; the cancel
  // is recorded while it waits there.
  {
    // The queue list becomes a pipe. The job stops inside its first read until the block below
    // ends and the destructor hands it the list.
    catalogtest::HeldQueueList held(s.Folder() + "/queues.json");
    ASSERT_TRUE(held.Made());
    auto started = s.Engine().Call("CreatePrintSettingList", s.Request(0, nullptr).dump());
    ASSERT_TRUE(started);
    // The call only starts the job. A result of 0 here says the job was accepted, and its real
    // outcome comes from the progress polls.
    ASSERT_EQ(started->GetNumber(RESULT_KEY), 0);
    ASSERT_TRUE(held.WaitForReader(std::chrono::seconds(60))) << "the job reads the queue list";
    auto cancel = s.Engine().Call("ProgressForPrintSettings", kCancelPoll);
    ASSERT_TRUE(cancel);
    // Progress below 100 proves the cancel reached a job that was still running.
    EXPECT_LT(cancel->GetNumber(JKEY_PRINTER_PROGRESS_VALUE), 100);
  }  // the job gets its list

  // Every poll until the end asks again: one saying false would withdraw it.
  std::optional<JsonParameter> last;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // If the deadline passes before progress reaches 100, last keeps the final poll and the
  // assertion below fails.
  while (std::chrono::steady_clock::now() < deadline) {
    last = s.Engine().Call("ProgressForPrintSettings", kCancelPoll);
    ASSERT_TRUE(last);
    if (last->GetNumber(JKEY_PRINTER_PROGRESS_VALUE) >= 100) break;
  }
  ASSERT_EQ(last->GetNumber(JKEY_PRINTER_PROGRESS_VALUE), 100) << "the job ends";
  // Cancelled: the job failed, points to no result and wrote none; the
  // catalogue's files are as the first answer left them.
  EXPECT_EQ(last->GetNumber(RESULT_KEY), kOther);
  EXPECT_FALSE(last->Has(JKEY_PRINTER_JSON_PATH));
  EXPECT_FALSE(fs::exists(s.ResultPath()));
  // Every file in the data folder must match byte for byte what the first full refresh wrote.
  EXPECT_EQ(FilesIn(s.Vex()), before);
  ExpectNoTemporaryFiles(s.Folder());

  // The same request, not cancelled, answers for both printers.
  auto again = s.Create(s.Request(0, nullptr));
  ASSERT_EQ(again.code, 0);
  EXPECT_EQ(again.result.at(JKEY_PRINTER_PRINTER_LIST).size(), 2u);
}

TEST(GetMediaParam, AnswersAMediaFromTheCacheFilesInAFreshEngine) {
  CatalogSession s(Queues({Queue("Plotter", drivertest::kLargeFormat, true)}));
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  // After the restart, no catalogue is loaded in memory. The answer must come from the cache files
  // the first Create wrote.
  s.Restart();  // a fresh engine knows only the files
  json request = {{JKEY_PRINTER_VEX_FOLDER, s.Vex()},
                  {JKEY_PRINTER_JSON_PATH, s.ResultPath()},
                  {JKEY_PRINTER_PRINTER_NAME, "Plotter"},
                  {JKEY_PRINTER_QUEUE_NAME, "Plotter"},
                  {JKEY_PRINTER_MEDIA_ID, 14}};
  auto r = s.Call("GetMediaParam", request);
  ASSERT_EQ(r.code, 0) << r.reply.dump();
  const json& info = r.result.at(JKEY_PRINTER_MEDIA_USERDEF_INFO);
  EXPECT_EQ(info.at(JKEY_PRINTER_MEDIA_BASEMEDIA_ID), 14);
  EXPECT_NE(info.at(JKEY_PRINTER_MEDIA_PROFILE_PATH)
                .get<std::string>()
                .find("LF4600_PremiumLustre260.icc"),
            std::string::npos);
  EXPECT_TRUE(info.contains(JKEY_PRINTER_MEDIA_INKDUTY));

  // Media 4242 is not in the cache. The call fails with 1024 and names no result path.
  request[JKEY_PRINTER_MEDIA_ID] = 4242;
  auto unknown = s.Call("GetMediaParam", request);
  EXPECT_EQ(unknown.code, 1024);
  EXPECT_FALSE(unknown.reply.contains(JKEY_PRINTER_JSON_PATH));
}

TEST(CheckMediaUpdate, TestsTheNamedPrintersOwnFiles) {
  CatalogSession s(Queues(
      {Queue("Desk", drivertest::kDesktop, true), Queue("Plotter", drivertest::kLargeFormat)}));
  // The first full refresh builds Desk's media cache, because Desk is the default. Plotter is
  // listed but not selected, so it gets none.
  ASSERT_EQ(s.Create(s.Request(0, nullptr)).code, 0);
  json request = {{JKEY_PRINTER_VEX_FOLDER, s.Vex()}, {JKEY_PRINTER_QUEUE_NAME, "Desk"}};
  auto r = s.Call("CheckMediaUpdate", request);
  EXPECT_EQ(r.code, 0);
  // The whole reply is compared, so any extra key in a successful check would fail.
  EXPECT_EQ(r.reply, json({{JKEY_MEDIA_NEEDS_UPDATE, false}, {RESULT_KEY, 0}}));
  // Plotter has no media cache yet.
  request[JKEY_PRINTER_QUEUE_NAME] = "Plotter";
  EXPECT_EQ(s.Call("CheckMediaUpdate", request).reply.at(JKEY_MEDIA_NEEDS_UPDATE), true);
  // The loaded catalogue still answers after the checks.
  EXPECT_EQ(
      s.Create(s.Request(2, {{JKEY_PRINTER_QUEUE_NAME, "Desk"}, {JKEY_PRINTER_MEDIA_ID, 14}})).code,
      0);
  // A changed configuration stamp for Desk makes its files need an update, even though the same
  // check answered false above.
  testsupport::WriteFile(s.Folder() + "/queues.json",
                         Queues({ChangedQueue("Desk", drivertest::kDesktop, 4102444800)}));
  request[JKEY_PRINTER_QUEUE_NAME] = "Desk";
  EXPECT_EQ(s.Call("CheckMediaUpdate", request).reply.at(JKEY_MEDIA_NEEDS_UPDATE), true);
}

TEST(LaunchCommands, StartProgramsWithAnArgumentVector) {
  testsupport::TempDir dir;
  const std::string record = dir.file("args");
  // The registry file points the installer tool's AppPath at the argument recorder. The recorder
  // writes every argument it receives to QUILLOT_RECORD_FILE.
  testsupport::WriteFile(dir.file("registry.json"), json{{"HKLM\\SOFTWARE\\Corvane\\CorvaneMMSTool",
                                                          {{"AppPath", QUILLOT_ARGV_RECORDER}}}}
                                                        .dump());
  CatalogSession s(
      Queues({Queue("Desk", drivertest::kDesktop, true)}),
      {{"QUILLOT_REGISTRY", dir.file("registry.json")}, {"QUILLOT_RECORD_FILE", record}});
  // The name carries quotes and a semicolon, which a shell would split or act on. The recorded
  // argument must come back as this single, unchanged string.
  const std::string queue = "Studio \"A\"; rm -rf ~";
  auto r = s.Call("LaunchMediaInstaller", {{JKEY_PRINTER_QUEUE_NAME, queue}});
  ASSERT_EQ(r.code, 0);
  // The launch returns before the program has run, so the test waits for the record file to
  // appear.
  ASSERT_TRUE(testsupport::WaitForFile(record));
  EXPECT_EQ(testsupport::ReadRecordedArgs(record),
            (std::vector<std::string>{"-p", queue, "-download", "-t", "dark"}));
  // The record is removed so that the next wait sees only the second program's arguments.
  fs::remove(record);

  auto app = s.Call("LaunchExternalApplication",
                    {{JKEY_EXTERNAL_APPLICATION_PATH, QUILLOT_ARGV_RECORDER},
                     {JKEY_EXTERNAL_APPLICATION_ARGUMENT, "one \"two three\""}});
  ASSERT_EQ(app.code, 0);
  ASSERT_TRUE(testsupport::WaitForFile(record));
  EXPECT_EQ(testsupport::ReadRecordedArgs(record), (std::vector<std::string>{"one", "two three"}));

  // An empty path and a path to a file that does not exist both fail with 0x40000000.
  EXPECT_EQ(s.Call("LaunchExternalApplication", {{JKEY_EXTERNAL_APPLICATION_PATH, ""}}).code,
            0x40000000);
  EXPECT_EQ(
      s.Call("LaunchExternalApplication", {{JKEY_EXTERNAL_APPLICATION_PATH, dir.file("missing")}})
          .code,
      0x40000000);
  // This session's registry file does not exist, so no installer path can be found and the launch
  // fails with the same code.
  CatalogSession noTool(Queues({Queue("Desk", drivertest::kDesktop, true)}),
                        {{"QUILLOT_REGISTRY", dir.file("none.json")}});
  EXPECT_EQ(noTool.Call("LaunchMediaInstaller", {{JKEY_PRINTER_QUEUE_NAME, "Desk"}}).code,
            0x40000000);
}
