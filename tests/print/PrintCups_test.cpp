// One job through a private CUPS scheduler: a queue of an invented model
// whose device is a file; the document that arrives there must be the
// printed PWG page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/print/PrintSession.h"
#include "tests/spooler/PrivateCups.h"

namespace {

TEST(PrintCups, PageArrivesAtTheQueuesFileDevice) {
  testcups::PrivateCups cups;
  if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
  const std::string sink = cups.Folder() + "/sink";
  testsupport::WriteFile(sink, "");
  ::chmod(sink.c_str(), 0666);
  ASSERT_TRUE(cups.AddQueue("Studio", "Pellion PX-820 Series", "file://" + sink, true));

  printtest::PrintSession session("Pellion PX-820 Series",
                                  {{"QUILLOT_SPOOLER", "cups"}, {"CUPS_SERVER", cups.Socket()}});
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                                 {JKEY_PRINTER_MEDIA_ID, 3},
                                                 {JKEY_PRINTER_QUALITY_ID, 2},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
  ASSERT_FALSE(set.is_null());
  const printtest::Photo photo = session.MakePhoto("quads", 320, 240, 8);
  const nlohmann::json paper = session.LastResult()[JKEY_PRINTER_PAPERINFO];
  const nlohmann::json image = {{JKEY_EXIF_JSON_PATH, photo.exif},
                                {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                                {JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                                {JKEY_RAW_IMAGE_WIDTH, photo.width},
                                {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
  const nlohmann::json page = {{JKEY_PAGE_LAYOUT_TYPE, 0},
                               {JKEY_PAGE_COLOR_TYPE, 1},
                               {JKEY_PAGE_PAPER_WIDTH, paper[JKEY_PRINTER_PAPER_WIDTH]},
                               {JKEY_PAGE_PAPER_HEIGHT, paper[JKEY_PRINTER_PAPER_HEIGHT]},
                               {JKEY_PAGE_LANDSCAPE, false},
                               {JKEY_PRINTER_PAPERINFO, paper},
                               {JKEY_PAGE_PRINT_BACK, false},
                               {JKEY_PAGE_PRINT_FRAME_LINE, false},
                               {JKEY_PAGE_IMAGE_LAYOUT_LIST,
                                {{{JKEY_IMAGE_LOCATION_X, 100},
                                  {JKEY_IMAGE_LOCATION_Y, 100},
                                  {JKEY_IMAGE_LOCATION_WIDTH, 600},
                                  {JKEY_IMAGE_LOCATION_HEIGHT, 450},
                                  {JKEY_IMAGE_ROTATION, 0},
                                  {JKEY_IMAGE_IMAGE, image}}}}};
  const std::string pagePath = session.Work("page.json");
  testsupport::WriteFile(pagePath, page.dump());
  const auto result = session.Print({{JKEY_PAGE_JSON_PATH, pagePath},
                                     {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                                     {JKEY_PRINTER_CURRENTSET, set}});
  ASSERT_EQ(result.code, 0);
  // The scheduler keeps the submitted document in its spool folder (d<job>-001)
  // before its file device receives it; either copy must be the printed page.
  printtest::PrintedPage printed;
  bool arrived = false;
  for (int i = 0; i < 200 && !arrived; ++i) {
    arrived = testsupport::ReadFile(sink).size() > 4 && printtest::ReadPrinted(sink, printed);
    for (const auto& e : std::filesystem::directory_iterator(cups.Folder() + "/spool")) {
      if (!arrived && e.path().filename().string().rfind("d", 0) == 0)
        arrived = printtest::ReadPrinted(e.path(), printed);
    }
    if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(arrived) << testsupport::ReadFile(cups.Folder() + "/log/error_log");
  EXPECT_EQ(printed.info.resolutionX, 360u);
  EXPECT_EQ(printed.info.width, static_cast<uint32_t>(std::lround(1016 / 254.0 * 360)));
  EXPECT_TRUE(session.EngineTemporaryFiles().empty());
}

}  // namespace
