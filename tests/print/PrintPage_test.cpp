// PrintPage through the real engine on a folder spooler: the printed PWG
// document is read back and checked against the page geometry computed
// here (scale to the printable width, truncation of placed positions,
// 1/360 inch to device pixels) and the photographs' own samples.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/print/PrintSession.h"

namespace {

using printtest::Photo;
using printtest::PrintSession;

// Page units are 1/360 inch (target resolution 360).
struct PageSpec {
  int layoutType = 0;
  int colorType = 0;
  bool landscape = false;
  bool printBack = false;
  int32_t backColor = 0xFFFFFF;
  double x = 100, y = 150, w = 600, h = 400;  // the photograph's frame
};

nlohmann::json PageDocument(const PageSpec& spec, const nlohmann::json& paperInfo, const Photo& photo) {
  double pw = paperInfo[JKEY_PRINTER_PAPER_WIDTH].get<double>();
  double ph = paperInfo[JKEY_PRINTER_PAPER_HEIGHT].get<double>();
  if (spec.landscape) std::swap(pw, ph);
  nlohmann::json image = {{JKEY_EXIF_JSON_PATH, photo.exif},
                          {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                          {JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                          {JKEY_RAW_IMAGE_WIDTH, photo.width},
                          {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
  nlohmann::json element = {{JKEY_IMAGE_LOCATION_X, spec.x},      {JKEY_IMAGE_LOCATION_Y, spec.y},
                            {JKEY_IMAGE_LOCATION_WIDTH, spec.w},  {JKEY_IMAGE_LOCATION_HEIGHT, spec.h},
                            {JKEY_IMAGE_ROTATION, 0},             {JKEY_IMAGE_TRIMMING_LEFT, 0},
                            {JKEY_IMAGE_TRIMMING_TOP, 0},         {JKEY_IMAGE_TRIMMING_RIGHT, 0},
                            {JKEY_IMAGE_TRIMMING_BOTTOM, 0},      {JKEY_IMAGE_IMAGE, image}};
  return {{JKEY_PAGE_LAYOUT_TYPE, spec.layoutType},
          {JKEY_PAGE_COLOR_TYPE, spec.colorType},
          {JKEY_PAGE_PAPER_WIDTH, pw},
          {JKEY_PAGE_PAPER_HEIGHT, ph},
          {JKEY_PAGE_LANDSCAPE, spec.landscape},
          {JKEY_PRINTER_PAPERINFO, paperInfo},
          {JKEY_PAGE_MARGIN_LEFT, 0},
          {JKEY_PAGE_MARGIN_TOP, 0},
          {JKEY_PAGE_MARGIN_RIGHT, 0},
          {JKEY_PAGE_MARGIN_BOTTOM, 0},
          {JKEY_PAGE_PRINT_BACK, spec.printBack},
          {JKEY_PAGE_BACK_COLOR, spec.backColor},
          {JKEY_PAGE_PRINT_FRAME_LINE, false},
          {JKEY_PAGE_FRAME_LINE_COLOR, 0},
          {JKEY_PAGE_FRAME_LINE_THICKNESS, 0},
          {JKEY_PAGE_IMAGE_LAYOUT_LIST, nlohmann::json::array({element})}};
}

// Margins (left, top, right, bottom; 0.1 mm) of a paper source in a model description.
std::vector<int> SourceMargins(const std::string& model, int source) {
  const auto doc = nlohmann::json::parse(
      testsupport::ReadFile(testsupport::SourceDir() + "/drivers/models/" + model));
  for (const auto& s : doc["sources"])
    if (s["id"] == source) return s["margins"].get<std::vector<int>>();
  return {0, 0, 0, 0};
}

int32_t ToDevice(double v, int dpi) { return static_cast<int32_t>(std::floor(v * dpi / 360.0 + 0.5)); }

class PrintPageEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(PrintPageEndToEnd, PortraitPhotographLandsWhereTheGeometrySays) {
  const int bits = GetParam();
  PrintSession session;
  // 10 x 15 cm on plain paper, draft: a small page at 360 dpi.
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                                 {JKEY_PRINTER_MEDIA_ID, 3},
                                                 {JKEY_PRINTER_QUALITY_ID, 2},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
  ASSERT_FALSE(set.is_null());
  const nlohmann::json paperInfo = session.LastResult()[JKEY_PRINTER_PAPERINFO];
  const Photo photo = session.MakePhoto("quads", 320, 240, bits);
  PageSpec spec;
  spec.colorType = 0;
  const std::string pagePath = session.Work("page.json");
  testsupport::WriteFile(pagePath, PageDocument(spec, paperInfo, photo).dump());
  const nlohmann::json request = {{JKEY_PAGE_JSON_PATH, pagePath},
                                  {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                                  {JKEY_PRINTER_CURRENTSET, set}};
  const auto result = session.Print(request);
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_NE(result.files[0].find("1-quads.tif.pwg"), std::string::npos) << result.files[0];

  printtest::PrintedPage page;
  ASSERT_TRUE(printtest::ReadPrinted(result.files[0], page));
  const int dpi = static_cast<int>(page.info.resolutionX);
  EXPECT_EQ(page.info.bitsPerColor, static_cast<uint32_t>(bits));
  EXPECT_EQ(page.info.width, static_cast<uint32_t>(std::lround(1016 / 254.0 * dpi)));
  EXPECT_EQ(page.info.height, static_cast<uint32_t>(std::lround(1524 / 254.0 * dpi)));

  // Geometry: the printable area is the sheet less the source's margins
  // (0.1 mm in the model description, rounded to device pixels); s =
  // printable width / page width; positions are truncated in layout units,
  // then rounded to device pixels from the printable corner.
  const double pw = paperInfo[JKEY_PRINTER_PAPER_WIDTH].get<double>();
  const std::vector<int> margins = SourceMargins("px820.json", 1);
  const int32_t ox = static_cast<int32_t>(std::lround(margins[0] * dpi / 254.0));
  const int32_t oy = static_cast<int32_t>(std::lround(margins[1] * dpi / 254.0));
  const int32_t printablePx = static_cast<int32_t>(page.info.width) - ox -
                              static_cast<int32_t>(std::lround(margins[2] * dpi / 254.0));
  const double s = (std::floor((ox + printablePx) * 360.0 / dpi + 0.5) - std::floor(ox * 360.0 / dpi + 0.5)) / pw;
  const int32_t left = ox + ToDevice(std::trunc(spec.x * s), dpi);
  const int32_t top = oy + ToDevice(std::trunc(spec.y * s), dpi);
  const int32_t right = ox + ToDevice(std::trunc(spec.x * s) + std::trunc(spec.w * s), dpi);
  const int32_t bottom = oy + ToDevice(std::trunc(spec.y * s) + std::trunc(spec.h * s), dpi);
  const int white = bits == 16 ? 65535 : 255;
  for (int q = 0; q < 4; ++q) {
    const int sx = (q % 2) ? photo.width * 3 / 4 : photo.width / 4;
    const int sy = (q / 2) ? photo.height * 3 / 4 : photo.height / 4;
    const auto dx = static_cast<uint32_t>(left + (right - left) * ((q % 2) ? 3 : 1) / 4);
    const auto dy = static_cast<uint32_t>(top + (bottom - top) * ((q / 2) ? 3 : 1) / 4);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(page.At(dx, dy, c), photo.samples(sx, sy, c)) << "quadrant " << q;
  }
  // Just outside each edge the sheet stays white; just inside is photograph.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(page.At(static_cast<uint32_t>(left - 1), static_cast<uint32_t>(top + 5), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(right), static_cast<uint32_t>(top + 5), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(left + 5), static_cast<uint32_t>(top - 1), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(left + 5), static_cast<uint32_t>(bottom), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(left), static_cast<uint32_t>(top), c), photo.samples(0, 0, c));
    EXPECT_EQ(page.At(static_cast<uint32_t>(right - 1), static_cast<uint32_t>(bottom - 1), c),
              photo.samples(photo.width - 1, photo.height - 1, c));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, PrintPageEndToEnd, ::testing::Values(8, 16));

}  // namespace
