// One job through a private CUPS scheduler: a queue of an invented model
// whose device is a file; the document that arrives there must be the
// printed PWG page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/print/PrintSession.h"
#include "tests/spooler/PrivateCups.h"

namespace {

// The file the scheduler's file device writes to, made empty and writable.
std::string SinkFile(testcups::PrivateCups& cups) {
  const std::string sink = cups.Folder() + "/sink";
  testsupport::WriteFile(sink, "");
  ::chmod(sink.c_str(), 0666);
  return sink;
}

// The PrintPage request for a page holding photo in the frame (x, y, w, h),
// on the paper of the session's last resolved settings.
nlohmann::json PageRequest(printtest::PrintSession& session, const nlohmann::json& set,
                           const printtest::Photo& photo, const nlohmann::json& frame,
                           bool printBack = false, int colorType = 0) {
  const nlohmann::json paper = session.LastResult()[JKEY_PRINTER_PAPERINFO];
  const nlohmann::json image = {{JKEY_EXIF_JSON_PATH, photo.exif},
                                {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                                {JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                                {JKEY_RAW_IMAGE_WIDTH, photo.width},
                                {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
  nlohmann::json element = frame;
  element[JKEY_IMAGE_ROTATION] = 0;
  element[JKEY_IMAGE_IMAGE] = image;
  const nlohmann::json page = {{JKEY_PAGE_LAYOUT_TYPE, 0},
                               {JKEY_PAGE_COLOR_TYPE, colorType},
                               {JKEY_PAGE_PAPER_WIDTH, paper[JKEY_PRINTER_PAPER_WIDTH]},
                               {JKEY_PAGE_PAPER_HEIGHT, paper[JKEY_PRINTER_PAPER_HEIGHT]},
                               {JKEY_PAGE_LANDSCAPE, false},
                               {JKEY_PRINTER_PAPERINFO, paper},
                               {JKEY_PAGE_PRINT_BACK, printBack},
                               {JKEY_PAGE_BACK_COLOR, 0x808080},
                               {JKEY_PAGE_PRINT_FRAME_LINE, false},
                               {JKEY_PAGE_IMAGE_LAYOUT_LIST, {element}}};
  const std::string pagePath = session.Work("page.json");
  testsupport::WriteFile(pagePath, page.dump());
  return {{JKEY_PAGE_JSON_PATH, pagePath},
          {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
          {JKEY_PRINTER_CURRENTSET, set}};
}

nlohmann::json Frame(int x, int y, int w, int h) {
  return {{JKEY_IMAGE_LOCATION_X, x},
          {JKEY_IMAGE_LOCATION_Y, y},
          {JKEY_IMAGE_LOCATION_WIDTH, w},
          {JKEY_IMAGE_LOCATION_HEIGHT, h}};
}

TEST(PrintCups, PageArrivesAtTheQueuesFileDevice) {
  testcups::PrivateCups cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
  const std::string sink = SinkFile(cups);
  ASSERT_TRUE(cups.AddQueue("Studio", "Pellion PX-820 Series", "file://" + sink, true));
  printtest::PrintSession session("Pellion PX-820 Series",
                                  {{"QUILLOT_SPOOLER", "cups"}, {"CUPS_SERVER", cups.Socket()}});
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                                 {JKEY_PRINTER_MEDIA_ID, 3},
                                                 {JKEY_PRINTER_QUALITY_ID, 2},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
  ASSERT_FALSE(set.is_null());
  const printtest::Photo photo = session.MakePhoto("quads", 320, 240, 8);
  const auto result = session.Print(PageRequest(session, set, photo, Frame(100, 100, 600, 450)));
  ASSERT_EQ(result.code, 0);
  // The scheduler delivers asynchronously: wait (bounded) until the device
  // file holds one complete page.
  printtest::PrintedPage printed;
  bool arrived = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(arrived = printtest::ReadPrinted(sink, printed)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(arrived) << "nothing readable at " << sink << "\n"
                       << testsupport::ReadFile(cups.Folder() + "/log/error_log");
  EXPECT_EQ(printed.info.resolutionX, 360u);
  EXPECT_EQ(printed.info.bitsPerColor, 8u);
  EXPECT_EQ(printed.info.width, static_cast<uint32_t>(std::lround(1016 / 254.0 * 360)));
  EXPECT_EQ(printed.info.height, static_cast<uint32_t>(std::lround(1524 / 254.0 * 360)));

  // The photograph's four flat quadrants, sampled at the quarter points of
  // the page's inked box, arrive unchanged; the sheet's corner stays white.
  uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
  for (uint32_t y = 0; y < printed.info.height; ++y)
    for (uint32_t x = 0; x < printed.info.width; ++x)
      if (printed.At(x, y, 0) != 255 || printed.At(x, y, 1) != 255 || printed.At(x, y, 2) != 255) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  ASSERT_LT(left, right) << "the delivered page is blank";
  for (int q = 0; q < 4; ++q) {
    const uint32_t x = left + (right - left) * ((q % 2) ? 3 : 1) / 4;
    const uint32_t y = top + (bottom - top) * ((q / 2) ? 3 : 1) / 4;
    const int sx = (q % 2) ? photo.width * 3 / 4 : photo.width / 4;
    const int sy = (q / 2) ? photo.height * 3 / 4 : photo.height / 4;
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(printed.At(x, y, c), photo.samples(sx, sy, c)) << "quadrant " << q;
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(printed.At(0, 0, c), 255);
  EXPECT_TRUE(session.EngineTemporaryFiles().empty());
}

// Runs ipptool with an IPP test file against the scheduler's socket; true
// when every test in it passes.
bool RunIppTool(testcups::PrivateCups& cups, const std::string& testFile) {
  std::string socket;
  for (char c : cups.Socket()) socket += c == '/' ? std::string("%2F") : std::string(1, c);
  const std::string uri = "ipp://" + socket + "/printers/Studio";
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl("/usr/bin/ipptool", "ipptool", "-q", uri.c_str(), testFile.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(PrintCups, GrayPageArrivesAsOneGrayChannelAndAsksForMonochrome) {
  testcups::PrivateCups cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
  if (::access("/usr/bin/ipptool", X_OK) != 0) GTEST_SKIP() << "no ipptool";
  const std::string sink = SinkFile(cups);
  ASSERT_TRUE(cups.AddQueue("Studio", "Pellion PX-820 Series", "file://" + sink, true));
  printtest::PrintSession session("Pellion PX-820 Series",
                                  {{"QUILLOT_SPOOLER", "cups"}, {"CUPS_SERVER", cups.Socket()}});
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                                 {JKEY_PRINTER_MEDIA_ID, 3},
                                                 {JKEY_PRINTER_QUALITY_ID, 2},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
  ASSERT_FALSE(set.is_null());
  const printtest::Photo photo = session.MakePhoto("quads", 320, 240, 8);
  const auto result = session.Print(
      PageRequest(session, set, photo, Frame(100, 100, 600, 450), false, /*colorType=*/1));
  ASSERT_EQ(result.code, 0);
  printtest::PrintedPage printed;
  bool arrived = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(arrived = printtest::ReadPrinted(sink, printed)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(arrived) << testsupport::ReadFile(cups.Folder() + "/log/error_log");
  EXPECT_EQ(printed.info.numColors, 1u);
  EXPECT_EQ(printed.info.colorSpace, 18u);  // sgray
  // The job the scheduler keeps says gray printing.
  const std::string test = cups.Folder() + "/color-mode.test";
  testsupport::WriteFile(test, R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes print-color-mode
  STATUS successful-ok
  EXPECT print-color-mode OF-TYPE keyword IN-GROUP job-attributes-tag WITH-VALUE monochrome
}
)");
  EXPECT_TRUE(RunIppTool(cups, test));
}

// A print cancelled while its page is being drawn ends the job it had
// started at the scheduler: the scheduler keeps it as cancelled and the
// queue's device receives nothing.
TEST(PrintCups, CancelledPrintCancelsItsJobAtTheScheduler) {
  testcups::PrivateCups cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
  if (::access("/usr/bin/ipptool", X_OK) != 0) GTEST_SKIP() << "no ipptool";
  const std::string sink = SinkFile(cups);
  ASSERT_TRUE(cups.AddQueue("Studio", "Pellion PX-820 Series", "file://" + sink, true));
  printtest::PrintSession session("Pellion PX-820 Series",
                                  {{"QUILLOT_SPOOLER", "cups"}, {"CUPS_SERVER", cups.Socket()}});
  // A4 at 720 dpi: the page takes long enough to draw to be cancelled.
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 1},
                                                 {JKEY_PRINTER_MEDIA_ID, 9},
                                                 {JKEY_PRINTER_QUALITY_ID, 4},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
  ASSERT_FALSE(set.is_null());
  const printtest::Photo photo = session.MakePhoto("quads", 320, 240, 8);
  // Past 40 the page is being drawn: the job exists at the scheduler.
  const auto result =
      session.Print(PageRequest(session, set, photo, Frame(100, 100, 2000, 1500), true),
                    [](int progress, int) { return progress > 40; });
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(session.EngineTemporaryFiles().empty());
  const std::string test = cups.Folder() + "/cancelled.test";
  testsupport::WriteFile(test, R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-state
  STATUS successful-ok
  EXPECT job-state OF-TYPE enum IN-GROUP job-attributes-tag WITH-VALUE 7
}
)");
  EXPECT_TRUE(RunIppTool(cups, test)) << "no cancelled job at the scheduler";
  EXPECT_EQ(testsupport::ReadFile(sink), "");
}

TEST(PrintCups, SchedulerThatStopsUnderTheJobFailsItCleanly) {
  testcups::PrivateCups cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
  const std::string sink = SinkFile(cups);
  ASSERT_TRUE(cups.AddQueue("Studio", "Pellion PX-820 Series", "file://" + sink, true));
  printtest::PrintSession session("Pellion PX-820 Series",
                                  {{"QUILLOT_SPOOLER", "cups"}, {"CUPS_SERVER", cups.Socket()}});
  // A4 at 720 dpi: the job runs long enough for the scheduler to go first.
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 1},
                                                 {JKEY_PRINTER_MEDIA_ID, 9},
                                                 {JKEY_PRINTER_QUALITY_ID, 4},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
  ASSERT_FALSE(set.is_null());
  const printtest::Photo photo = session.MakePhoto("quads", 320, 240, 8);
  const nlohmann::json request =
      PageRequest(session, set, photo, Frame(100, 100, 2000, 1500), true);
  // The scheduler is ended at the first poll, right after the job started.
  const auto result = session.Print(request, [&cups](int, int polls) {
    if (polls == 0) cups.Stop();
    return false;
  });
  // Losing the scheduler while the printer is opened is a connection
  // failure, later a failed job; never a printed page.
  EXPECT_TRUE(result.code == 0x2 || result.code == 0x40) << result.code;
  EXPECT_TRUE(session.EngineTemporaryFiles().empty());
  EXPECT_EQ(testsupport::ReadFile(sink), "");
  // The engine answers the next job (which fails the same way: no scheduler).
  const auto next = session.Print(request);
  EXPECT_TRUE(next.code == 0x2 || next.code == 0x40) << next.code;
}

}  // namespace
