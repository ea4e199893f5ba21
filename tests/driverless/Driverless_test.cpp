// A loopback IPP Everywhere photo printer through the real engine: listed
// with its own papers, media, trays, qualities and borderless sizes, and
// printed to straight (queues.json "uri", the ipp: back end) and through a
// private CUPS scheduler's "-m everywhere" queue. Every job's raster is
// checked by the printer's print command against its lists and the job's
// media-col; the job attributes it received are asserted here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <lcms2.h>

#include "tests/driverless/DriverlessSession.h"
#include "tests/spooler/PrivateCups.h"
#include "tests/support/IccProfiles.h"

namespace {

using drivertest::DriverlessSession;
using drivertest::Route;
using drivertest::TestPrinter;
using nlohmann::json;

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
    ::execl("/usr/sbin/lpadmin", "lpadmin", "-p", "Photo", "-v", s.printer.Uri().c_str(), "-m",
            "everywhere", "-E", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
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
    dialog_ = std::make_unique<DriverlessSession>(GetParam(), shared->printer.Uri(),
                                                  shared->cups.Socket());
  }

  std::unique_ptr<DriverlessSession> dialog_;
};

TEST_P(Driverless, ListsThePrintersOwnPapersMediaTraysAndQualities) {
  const json set = dialog_->List();
  ASSERT_FALSE(set.is_null());
  EXPECT_EQ(set[JKEY_PRINTER_QUEUE_NAME], dialog_->Queue());
  // The identity comes from the printer, not from a PPD's model name.
  EXPECT_EQ(set[JKEY_PRINTER_MODEL_NAME], "Velloran PhotoJet 6");
  EXPECT_EQ(
      DriverlessSession::Names(set[JKEY_PRINTER_PAPER_SIZE_LIST]),
      (std::vector<std::string>{"10 x 15 cm (4 x 6 in)", "13 x 18 cm (5 x 7 in)", "A4 210 x 297 mm",
                                "Letter 8 1/2 x 11 in", "A3 297 x 420 mm"}));
  // The printer's custom size range: 88.9 mm to 329 mm wide, up to 1.5 m long.
  const json custom = dialog_->LastResult()[JKEY_PRINTER_PAPER_USERDEF_INFO];
  EXPECT_GT(custom[JKEY_PRINTER_PAPER_USERDEF_MAX_HEIGHT].get<double>(),
            10 * custom[JKEY_PRINTER_PAPER_USERDEF_MIN_HEIGHT].get<double>());
  EXPECT_EQ(DriverlessSession::Names(set[JKEY_PRINTER_MEDIA_LIST]),
            (std::vector<std::string>{"Glossy Photo Paper", "Matte Photo Paper", "Plain Paper"}));
  EXPECT_EQ(DriverlessSession::Names(set[JKEY_PRINTER_PAPERSOURCE_LIST]),
            (std::vector<std::string>{"Main Tray", "Photo Tray"}));
  EXPECT_EQ(DriverlessSession::Names(set[JKEY_PRINTER_QUALITY_LIST]),
            (std::vector<std::string>{"Draft", "Normal", "High"}));
  EXPECT_EQ(set[JKEY_PRINTER_SUPPORT_BORDERLESS], 1);
  // The printer's own ICC profile is the media profile.
  const std::string profile = set[JKEY_ICC_PROFILE_PATH];
  EXPECT_NE(profile.find("/quillot/driverless/"), std::string::npos) << profile;
  EXPECT_EQ(testsupport::ReadFile(profile),
            testsupport::ReadFile(testsupport::BinaryDir() +
                                  "/share/quillot/profiles/sRGB-IEC61966-2.1.icc"));
  // The 4x6 in paper is offered borderless, on the photo tray.
  const json borderless =
      dialog_->Settings({{JKEY_PRINTER_PAPER_SIZE_ID, 13}, {JKEY_PRINTER_BORDER_TYPE, 1}});
  ASSERT_FALSE(borderless.is_null());
  EXPECT_EQ(borderless[JKEY_PRINTER_BORDER_TYPE], 1);
  const json paper = dialog_->LastResult()[JKEY_PRINTER_PAPERINFO];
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
  int copies = 1;
};

// Copies the printer makes of a job: the document's pages times the job's
// copies attribute (absent: one).
int PrintedCopies(const drivertest::JobRecord& job) {
  const std::string copies = job.count("IPP_COPIES") ? job.at("IPP_COPIES") : "";
  return std::stoi(job.at("pages")) * (copies.empty() ? 1 : std::stoi(copies));
}

// Printing goes through a queue: named by URI, or CUPS'.
class DriverlessPrint : public Driverless {};

TEST_P(DriverlessPrint, PrintsPagesThePrinterAccepts) {
  const PrintCase cases[] = {
      {"borderless 4x6 in glossy colour, two copies",
       {{JKEY_PRINTER_PAPER_SIZE_ID, 13},
        {JKEY_PRINTER_MEDIA_ID, 1},
        {JKEY_PRINTER_BORDER_TYPE, 1},
        {JKEY_PRINTER_QUALITY_ID, 4},
        {JKEY_PRINTER_COPIES, 2}},
       3,
       8,
       "srgb_8",
       "300x300",
       {"x-dimension=10160", "y-dimension=15240", "media-left-margin=0", "media-top-margin=0",
        "media-type=photographic-glossy", "media-source=photo"},
       "normal",
       "color",
       2},
      {"gray A4 at 600 dpi",
       {{JKEY_PRINTER_PAPER_SIZE_ID, 1},
        {JKEY_PRINTER_MEDIA_ID, 3},
        {JKEY_PRINTER_BORDER_TYPE, 0},
        {JKEY_PRINTER_PAPERSOURCE_ID, 1},
        {JKEY_PRINTER_QUALITY_ID, 5},
        {JKEY_PAGE_COLOR_TYPE, 1}},
       1,
       8,
       "sgray_8",
       "600x600",
       {"x-dimension=21000", "y-dimension=29700", "media-left-margin=300", "media-type=stationery",
        "media-source=main"},
       "high",
       "monochrome"},
      {"16-bit letter",
       {{JKEY_PRINTER_PAPER_SIZE_ID, 9},
        {JKEY_PRINTER_MEDIA_ID, 2},
        {JKEY_PRINTER_BORDER_TYPE, 0},
        {JKEY_PRINTER_QUALITY_ID, 3}},
       3,
       16,
       "srgb_16",
       "300x300",
       {"x-dimension=21590", "y-dimension=27940", "media-type=photographic-matte"},
       "draft",
       "color"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json set = dialog_->Settings(c.settings);
    ASSERT_FALSE(set.is_null());
    const int before = drivertest::LastJob(shared->printer);
    const printtest::PrintResult result = dialog_->PrintPage(set, c.colorType, c.bits);
    ASSERT_EQ(result.code, 0);
    const drivertest::JobRecord job = drivertest::NextCheckedJob(shared->printer, before);
    EXPECT_EQ(job.count("verdict") ? job.at("verdict") : "", "ok");
    if (job.empty()) continue;
    EXPECT_EQ(job.at("type"), c.type);
    EXPECT_EQ(job.at("resolution"), c.resolution);
    for (const std::string& member : c.mediaCol)
      EXPECT_NE(job.at("IPP_MEDIA_COL").find(member), std::string::npos) << job.at("IPP_MEDIA_COL");
    EXPECT_EQ(job.at("IPP_PRINT_QUALITY"), c.quality);
    EXPECT_EQ(job.at("IPP_PRINT_COLOR_MODE"), c.colorMode);
    // As the job's copies, or, through a CUPS queue that passes the raster
    // to a printer it does not trust with copies, as repeated pages.
    EXPECT_EQ(PrintedCopies(job), c.copies)
        << "pages " << job.at("pages") << ", copies " << job.at("IPP_COPIES");
    EXPECT_TRUE(dialog_->Session().EngineTemporaryFiles().empty());
  }
}

// Straight to the printer: the engine follows the job there to its end.
class DriverlessStraight : public Driverless {};

TEST_P(DriverlessStraight, CancelMidJobCancelsThePrintersJob) {
  const json set =
      dialog_->Settings({{JKEY_PRINTER_PAPER_SIZE_ID, 13}, {JKEY_PRINTER_MEDIA_ID, 1}});
  ASSERT_FALSE(set.is_null());
  const int before = drivertest::LastJob(shared->printer);
  // The printer takes its time over the job; the print is cancelled once
  // the printer has the whole page.
  testsupport::WriteFile(shared->printer.Checks() + "/slow", "");
  const printtest::PrintResult result = dialog_->PrintPage(
      set, 3, 8, [&](int, int) { return drivertest::LastJob(shared->printer) > before; });
  std::filesystem::remove(shared->printer.Checks() + "/slow");
  EXPECT_EQ(result.code, 0);  // a cancelled print ends without an error code
  const int job = drivertest::LastJob(shared->printer);
  ASSERT_GT(job, before);
  std::string state;
  for (int i = 0; i < 500 && (state = shared->printer.JobStates()[job]) != "canceled"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(state, "canceled");
}

// Samples of an sRGB colour (16 bits) in Adobe RGB (1998), by Little CMS
// from its own sRGB and an Adobe RGB profile made from the colour space's
// definition.
std::array<int, 3> AdobeRGBOf(const std::array<int, 3>& srgb) {
  const std::vector<uint8_t> bytes = testsupport::icc::AdobeRGB1998Profile();
  cmsHPROFILE adobe =
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  cmsHPROFILE source = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_16, adobe, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  const uint16_t in[3] = {static_cast<uint16_t>(srgb[0]), static_cast<uint16_t>(srgb[1]),
                          static_cast<uint16_t>(srgb[2])};
  uint16_t out[3] = {0, 0, 0};
  if (t) cmsDoTransform(t, in, out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(source);
  cmsCloseProfile(adobe);
  return {out[0], out[1], out[2]};
}

std::array<int, 3> SamplesOf(const std::string& text) {
  std::array<int, 3> v{-1, -1, -1};
  std::sscanf(text.c_str(), "%d,%d,%d", &v[0], &v[1], &v[2]);
  return v;
}

// A printer whose only 16-bit colour raster is Adobe RGB: a 16-bit colour
// page goes there with Adobe RGB numbers, profile-managed or driver-managed;
// the same page at 8 bits goes as sRGB.
TEST(DriverlessAdobeRGB, SixteenBitColourPageIsAdobeRGBAndEightBitPageSRGB) {
  TestPrinter printer(TestPrinter::DefaultConfWith(
      "pwg-raster-document-type-supported",
      "ATTR keyword pwg-raster-document-type-supported srgb_8,sgray_8,adobe-rgb_16"));
  if (!printer.Ready()) GTEST_SKIP() << printer.Reason();
  DriverlessSession dialog(Route::kQueueUri, printer.Uri());
  const json set = dialog.Settings({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                    {JKEY_PRINTER_MEDIA_ID, 1},
                                    {JKEY_PRINTER_BORDER_TYPE, 1}});
  ASSERT_FALSE(set.is_null());
  // Pure sRGB red, green and blue, and a mid gray, in the four quarters.
  const std::array<std::array<int, 3>, 4> quarters = {
      {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {32768, 32768, 32768}}};
  const struct { int colorType, bits; } pages[] = {{3, 16}, {0, 16}, {3, 8}};
  for (const auto& [colorType, bits] : pages) {
    SCOPED_TRACE("colour type " + std::to_string(colorType) + ", " + std::to_string(bits) +
                 " bits");
    std::array<std::array<int, 3>, 4> colors = quarters;
    if (bits == 8) {
      for (auto& color : colors)
        for (int& v : color) v /= 257;
    }
    const printtest::Photo photo =
        dialog.MakeQuarters("primaries" + std::to_string(bits), bits, colors);
    const int before = drivertest::LastJob(printer);
    ASSERT_EQ(dialog.PrintPage(set, colorType, bits, {}, &photo).code, 0);
    const drivertest::JobRecord job = drivertest::NextCheckedJob(printer, before);
    ASSERT_FALSE(job.empty());
    EXPECT_EQ(job.at("verdict"), "ok");
    EXPECT_EQ(job.at("type"), bits == 16 ? "adobe-rgb_16" : "srgb_8");
    // Within 1 % at 16 bits: the engine's profiles are ICC files with
    // fixed-point matrices, whose rounding shows most next to 0 on the
    // gamma curve (pure red gets a trace of green there).
    for (size_t q = 0; q < colors.size(); ++q) {
      const std::string key = "sample-" + std::to_string(q + 1);
      const std::array<int, 3> got = SamplesOf(job.at(key));
      const std::array<int, 3> want = bits == 16 ? AdobeRGBOf(colors[q]) : colors[q];
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], bits == 16 ? 655 : 0) << key << " " << job.at(key);
    }
    // Pure sRGB green is well inside Adobe RGB's gamut, not on its edge.
    if (bits == 16) {
      EXPECT_GT(SamplesOf(job.at("sample-2"))[0], 30000);
    }
  }
}

auto Name = [](const auto& info) { return RouteName(info.param); };
INSTANTIATE_TEST_SUITE_P(Routes, Driverless,
                         ::testing::Values(Route::kIppBackEnd, Route::kQueueUri, Route::kCups),
                         Name);
INSTANTIATE_TEST_SUITE_P(Routes, DriverlessPrint, ::testing::Values(Route::kQueueUri, Route::kCups),
                         Name);
INSTANTIATE_TEST_SUITE_P(Routes, DriverlessStraight, ::testing::Values(Route::kQueueUri), Name);

}  // namespace
