// A loopback IPP Everywhere photo printer through the real engine: listed
// with its own papers, media, trays, qualities and borderless sizes, and
// printed to straight (queues.json "uri", the ipp: back end) and through a
// private CUPS scheduler's "-m everywhere" queue. Every job's raster is
// checked by the printer's print command against its lists and the job's
// media-col; the job attributes it received are asserted here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/driverless/TestPrinter.h"
#include "tests/print/PrintSession.h"
#include "tests/spooler/PrivateCups.h"

namespace {

using drivertest::TestPrinter;
using nlohmann::json;

enum class Route { kIppBackEnd, kQueueUri, kCups };

std::string RouteName(Route r) {
  return r == Route::kIppBackEnd ? "IppBackEnd" : r == Route::kQueueUri ? "QueueUri" : "Cups";
}

// The printer and, for the CUPS route, a scheduler with an everywhere queue;
// started once for the suite.
struct Shared {
  TestPrinter printer;
  testcups::PrivateCups cups;
  bool cupsQueue = false;
  std::string cupsReason;
};
Shared* shared = nullptr;

bool AddEverywhereQueue(Shared& s) {
  if (!s.cups.Ready()) {
    s.cupsReason = s.cups.Reason();
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("CUPS_SERVER", s.cups.Socket().c_str(), 1);
    ::execl("/usr/sbin/lpadmin", "lpadmin", "-p", "Photo", "-v", s.printer.Uri().c_str(), "-m", "everywhere", "-E",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    s.cupsReason = "lpadmin -m everywhere failed";
    return false;
  }
  // The scheduler writes the PPD in the background.
  const std::string ppd = s.cups.Folder() + "/ppd/Photo.ppd";
  for (int i = 0; i < 1000; ++i) {
    if (testsupport::ReadFile(ppd).find("IPP Everywhere") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  s.cupsReason = "the everywhere PPD was not written";
  return false;
}

class Driverless : public ::testing::TestWithParam<Route> {
 public:
  static void SetUpTestSuite() {
    shared = new Shared;
    if (shared->printer.Ready()) shared->cupsQueue = AddEverywhereQueue(*shared);
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }

 protected:
  void SetUp() override {
    if (!shared->printer.Ready()) GTEST_SKIP() << shared->printer.Reason();
    if (GetParam() == Route::kCups && !shared->cupsQueue) GTEST_SKIP() << shared->cupsReason;
    std::map<std::string, std::string> env = {{"QUILLOT_IPP_TIMEOUT_MS", "5000"}, {"QUILLOT_LOG", "1"}};
    if (GetParam() == Route::kIppBackEnd) env["QUILLOT_SPOOLER"] = "ipp:" + shared->printer.Uri();
    if (GetParam() == Route::kCups) {
      env["QUILLOT_SPOOLER"] = "cups";
      env["CUPS_SERVER"] = shared->cups.Socket();
    }
    session_ = std::make_unique<printtest::PrintSession>("unused", env);
    if (GetParam() == Route::kQueueUri)
      testsupport::WriteFile(session_->Catalog().Folder() + "/queues.json",
                             json{{"queues", {{{"name", "PhotoJet"}, {"uri", shared->printer.Uri()}}}}}.dump());
    queue_ = GetParam() == Route::kCups ? "Photo" : "PhotoJet";
  }

  // The printer's job records made since the test began.
  std::map<int, drivertest::JobRecord> NewJobs() {
    std::map<int, drivertest::JobRecord> jobs = shared->printer.Jobs();
    for (auto it = jobs.begin(); it != jobs.end();) it = it->first <= lastJob_ ? jobs.erase(it) : std::next(it);
    return jobs;
  }

  // The dialog's settings for the queue with `wanted` applied (kind 3).
  json Settings(const json& wanted) {
    json set = session_->CurrentSet();
    if (set.is_null()) return set;
    set[JKEY_PRINTER_QUEUE_NAME] = queue_;
    for (auto it = wanted.begin(); it != wanted.end(); ++it) set[it.key()] = it.value();
    auto reply = session_->Catalog().Create(session_->Catalog().Request(3, set));
    lastResult_ = reply.result;
    return reply.result.is_null() ? json() : reply.result[JKEY_PRINTER_CURRENTSET];
  }

  // A page filling the paper with one photograph, printed.
  printtest::PrintResult PrintPage(const json& set, int colorType, int bits) {
    const json paper = lastResult_[JKEY_PRINTER_PAPERINFO];
    const printtest::Photo photo = session_->MakePhoto("quads", 320, 240, bits);
    const json image = {{JKEY_EXIF_JSON_PATH, photo.exif},           {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                        {JKEY_ORIGINAL_IMAGE_PATH, photo.source},    {JKEY_RAW_IMAGE_WIDTH, photo.width},
                        {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
    const json element = {{JKEY_IMAGE_LOCATION_X, 0},
                          {JKEY_IMAGE_LOCATION_Y, 0},
                          {JKEY_IMAGE_LOCATION_WIDTH, paper[JKEY_PRINTER_PAPER_WIDTH]},
                          {JKEY_IMAGE_LOCATION_HEIGHT, paper[JKEY_PRINTER_PAPER_HEIGHT]},
                          {JKEY_IMAGE_ROTATION, 0},
                          {JKEY_IMAGE_IMAGE, image}};
    const json page = {{JKEY_PAGE_LAYOUT_TYPE, 0},
                       {JKEY_PAGE_COLOR_TYPE, colorType},
                       {JKEY_PAGE_PAPER_WIDTH, paper[JKEY_PRINTER_PAPER_WIDTH]},
                       {JKEY_PAGE_PAPER_HEIGHT, paper[JKEY_PRINTER_PAPER_HEIGHT]},
                       {JKEY_PAGE_LANDSCAPE, false},
                       {JKEY_PRINTER_PAPERINFO, paper},
                       {JKEY_PAGE_PRINT_BACK, false},
                       {JKEY_PAGE_BACK_COLOR, 0xFFFFFF},
                       {JKEY_PAGE_PRINT_FRAME_LINE, false},
                       {JKEY_PAGE_IMAGE_LAYOUT_LIST, {element}}};
    json pageDoc = page;
    // Profile-managed colour matches to the media profile the catalogue named.
    if (colorType == 3) {
      pageDoc[JKEY_CM_OUT_PROFILE_PATH] = set[JKEY_ICC_PROFILE_PATH];
      pageDoc[JKEY_CM_RENDERING_INTENT] = 0;
    }
    const std::string pagePath = session_->Work("page.json");
    testsupport::WriteFile(pagePath, pageDoc.dump());
    lastJob_ = shared->printer.Jobs().empty() ? 0 : shared->printer.Jobs().rbegin()->first;
    return session_->Print({{JKEY_PAGE_JSON_PATH, pagePath},
                            {JKEY_PRINTER_VEX_FOLDER, session_->Catalog().Vex()},
                            {JKEY_PRINTER_CURRENTSET, set}});
  }

  // The one job the printer checked since the last print (CUPS delivers it
  // after the engine's job ended: wait, bounded, for its record).
  drivertest::JobRecord CheckedJob() {
    for (int i = 0; i < 1000; ++i) {
      auto jobs = NewJobs();
      if (!jobs.empty()) {
        EXPECT_EQ(jobs.size(), 1u);
        return jobs.begin()->second;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the printer checked no job\n" << testsupport::ReadFile(shared->printer.Folder() + "/printer.log");
    return {};
  }

  static std::vector<std::string> Names(const json& list) {
    std::vector<std::string> out;
    for (const json& e : list) out.push_back(e[JKEY_PRINTER_NAME]);
    return out;
  }

  std::unique_ptr<printtest::PrintSession> session_;
  std::string queue_;
  json lastResult_;
  int lastJob_ = 0;
};

TEST_P(Driverless, ListsThePrintersOwnPapersMediaTraysAndQualities) {
  const json set = session_->CurrentSet();
  ASSERT_FALSE(set.is_null());
  EXPECT_EQ(set[JKEY_PRINTER_QUEUE_NAME], queue_);
  // The identity comes from the printer, not from a PPD's model name.
  EXPECT_EQ(set[JKEY_PRINTER_MODEL_NAME], "Velloran PhotoJet 6");
  EXPECT_EQ(Names(set[JKEY_PRINTER_PAPER_SIZE_LIST]),
            (std::vector<std::string>{"10 x 15 cm (4 x 6 in)", "13 x 18 cm (5 x 7 in)", "A4 210 x 297 mm",
                                      "Letter 8 1/2 x 11 in", "A3 297 x 420 mm"}));
  // The printer's custom size range: 88.9 mm to 329 mm wide, up to 1.5 m long.
  const json custom = session_->LastResult()[JKEY_PRINTER_PAPER_USERDEF_INFO];
  EXPECT_GT(custom[JKEY_PRINTER_PAPER_USERDEF_MAX_HEIGHT].get<double>(),
            10 * custom[JKEY_PRINTER_PAPER_USERDEF_MIN_HEIGHT].get<double>());
  EXPECT_EQ(Names(set[JKEY_PRINTER_MEDIA_LIST]),
            (std::vector<std::string>{"Glossy Photo Paper", "Matte Photo Paper", "Plain Paper"}));
  EXPECT_EQ(Names(set[JKEY_PRINTER_PAPERSOURCE_LIST]), (std::vector<std::string>{"Main Tray", "Photo Tray"}));
  EXPECT_EQ(Names(set[JKEY_PRINTER_QUALITY_LIST]), (std::vector<std::string>{"Draft", "Normal", "High"}));
  EXPECT_EQ(set[JKEY_PRINTER_SUPPORT_BORDERLESS], 1);
  // The printer's own ICC profile is the media profile.
  const std::string profile = set[JKEY_ICC_PROFILE_PATH];
  EXPECT_NE(profile.find("/quillot/driverless/"), std::string::npos) << profile;
  EXPECT_EQ(testsupport::ReadFile(profile),
            testsupport::ReadFile(testsupport::BinaryDir() + "/share/quillot/profiles/sRGB-IEC61966-2.1.icc"));
  // The 4x6 in paper is offered borderless, on the photo tray.
  const json borderless = Settings({{JKEY_PRINTER_PAPER_SIZE_ID, 13}, {JKEY_PRINTER_BORDER_TYPE, 1}});
  ASSERT_FALSE(borderless.is_null());
  EXPECT_EQ(borderless[JKEY_PRINTER_BORDER_TYPE], 1);
  const json paper = lastResult_[JKEY_PRINTER_PAPERINFO];
  EXPECT_EQ(paper[JKEY_PRINTER_PAPER_MARGIN_LEFT], 0);
  EXPECT_EQ(paper[JKEY_PRINTER_PAPER_MARGIN_TOP], 0);
}

struct PrintCase {
  const char* name;
  json settings;
  int colorType, bits;
  // What the printer must have received.
  const char* type;
  const char* resolution;
  std::vector<std::string> mediaCol;  // members of IPP_MEDIA_COL
  const char* quality;
  const char* colorMode;
};

TEST_P(Driverless, PrintsPagesThePrinterAccepts) {
  const PrintCase cases[] = {
      {"borderless 4x6 in glossy colour",
       {{JKEY_PRINTER_PAPER_SIZE_ID, 13}, {JKEY_PRINTER_MEDIA_ID, 1}, {JKEY_PRINTER_BORDER_TYPE, 1},
        {JKEY_PRINTER_QUALITY_ID, 4}},
       3, 8, "srgb_8", "300x300",
       {"x-dimension=10160", "y-dimension=15240", "media-left-margin=0", "media-top-margin=0",
        "media-type=photographic-glossy", "media-source=photo"},
       "normal", "color"},
      {"gray A4 at 600 dpi",
       {{JKEY_PRINTER_PAPER_SIZE_ID, 1}, {JKEY_PRINTER_MEDIA_ID, 3}, {JKEY_PRINTER_BORDER_TYPE, 0},
        {JKEY_PRINTER_PAPERSOURCE_ID, 1}, {JKEY_PRINTER_QUALITY_ID, 5}, {JKEY_PAGE_COLOR_TYPE, 1}},
       1, 8, "sgray_8", "600x600",
       {"x-dimension=21000", "y-dimension=29700", "media-left-margin=300", "media-type=stationery",
        "media-source=main"},
       "high", "monochrome"},
      {"16-bit letter",
       {{JKEY_PRINTER_PAPER_SIZE_ID, 9}, {JKEY_PRINTER_MEDIA_ID, 2}, {JKEY_PRINTER_BORDER_TYPE, 0},
        {JKEY_PRINTER_QUALITY_ID, 3}},
       3, 16, "srgb_16", "300x300", {"x-dimension=21590", "y-dimension=27940", "media-type=photographic-matte"},
       "draft", "color"},
  };
  if (GetParam() == Route::kIppBackEnd) GTEST_SKIP() << "printed through the queue routes";
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json set = Settings(c.settings);
    ASSERT_FALSE(set.is_null());
    const printtest::PrintResult result = PrintPage(set, c.colorType, c.bits);
    ASSERT_EQ(result.code, 0);
    const drivertest::JobRecord job = CheckedJob();
    EXPECT_EQ(job.count("verdict") ? job.at("verdict") : "", "ok");
    if (job.empty()) continue;
    EXPECT_EQ(job.at("type"), c.type);
    EXPECT_EQ(job.at("resolution"), c.resolution);
    for (const std::string& member : c.mediaCol)
      EXPECT_NE(job.at("IPP_MEDIA_COL").find(member), std::string::npos) << job.at("IPP_MEDIA_COL");
    EXPECT_EQ(job.at("IPP_PRINT_QUALITY"), c.quality);
    EXPECT_EQ(job.at("IPP_PRINT_COLOR_MODE"), c.colorMode);
    EXPECT_TRUE(session_->EngineTemporaryFiles().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, Driverless, ::testing::Values(Route::kIppBackEnd, Route::kQueueUri, Route::kCups),
                         [](const auto& info) { return RouteName(info.param); });

}  // namespace
