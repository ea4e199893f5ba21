// PrintPage through the real engine on a folder spooler: the printed PWG
// document is read back and checked against the page geometry computed
// here (scale to the printable width, truncation of placed positions,
// 1/360 inch to device pixels) and the photographs' own samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/print/PrintSession.h"

namespace {

using printtest::Photo;
using printtest::PrintSession;

// Page units are 1/360 inch (target resolution 360).
struct PagePlan {
  int layoutType = 0;
  int colorType = 0;
  bool landscape = false;
  bool printBack = false;
  int32_t backColor = 0xFFFFFF;
  double x = 100, y = 150, w = 600, h = 400;  // the photograph's frame
};

nlohmann::json PageDocument(const PagePlan& plan, const nlohmann::json& paperInfo,
                            const Photo& photo) {
  double pw = paperInfo[JKEY_PRINTER_PAPER_WIDTH].get<double>();
  double ph = paperInfo[JKEY_PRINTER_PAPER_HEIGHT].get<double>();
  if (plan.landscape) std::swap(pw, ph);
  nlohmann::json image = {{JKEY_EXIF_JSON_PATH, photo.exif},
                          {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                          {JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                          {JKEY_RAW_IMAGE_WIDTH, photo.width},
                          {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
  nlohmann::json element = {{JKEY_IMAGE_LOCATION_X, plan.x},
                            {JKEY_IMAGE_LOCATION_Y, plan.y},
                            {JKEY_IMAGE_LOCATION_WIDTH, plan.w},
                            {JKEY_IMAGE_LOCATION_HEIGHT, plan.h},
                            {JKEY_IMAGE_ROTATION, 0},
                            {JKEY_IMAGE_TRIMMING_LEFT, 0},
                            {JKEY_IMAGE_TRIMMING_TOP, 0},
                            {JKEY_IMAGE_TRIMMING_RIGHT, 0},
                            {JKEY_IMAGE_TRIMMING_BOTTOM, 0},
                            {JKEY_IMAGE_IMAGE, image}};
  return {{JKEY_PAGE_LAYOUT_TYPE, plan.layoutType},
          {JKEY_PAGE_COLOR_TYPE, plan.colorType},
          {JKEY_PAGE_PAPER_WIDTH, pw},
          {JKEY_PAGE_PAPER_HEIGHT, ph},
          {JKEY_PAGE_LANDSCAPE, plan.landscape},
          {JKEY_PRINTER_PAPERINFO, paperInfo},
          {JKEY_PAGE_MARGIN_LEFT, 0},
          {JKEY_PAGE_MARGIN_TOP, 0},
          {JKEY_PAGE_MARGIN_RIGHT, 0},
          {JKEY_PAGE_MARGIN_BOTTOM, 0},
          {JKEY_PAGE_PRINT_BACK, plan.printBack},
          {JKEY_PAGE_BACK_COLOR, plan.backColor},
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

int32_t ToDevice(double v, int dpi) {
  return static_cast<int32_t>(std::floor(v * dpi / 360.0 + 0.5));
}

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
  PagePlan plan;
  plan.colorType = 0;
  const std::string pagePath = session.Work("page.json");
  testsupport::WriteFile(pagePath, PageDocument(plan, paperInfo, photo).dump());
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
  const double s =
      (std::floor((ox + printablePx) * 360.0 / dpi + 0.5) - std::floor(ox * 360.0 / dpi + 0.5)) /
      pw;
  const int32_t left = ox + ToDevice(std::trunc(plan.x * s), dpi);
  const int32_t top = oy + ToDevice(std::trunc(plan.y * s), dpi);
  const int32_t right = ox + ToDevice(std::trunc(plan.x * s) + std::trunc(plan.w * s), dpi);
  const int32_t bottom = oy + ToDevice(std::trunc(plan.y * s) + std::trunc(plan.h * s), dpi);
  const int white = bits == 16 ? 65535 : 255;
  for (int q = 0; q < 4; ++q) {
    const int sx = (q % 2) ? photo.width * 3 / 4 : photo.width / 4;
    const int sy = (q / 2) ? photo.height * 3 / 4 : photo.height / 4;
    const auto dx = static_cast<uint32_t>(left + (right - left) * ((q % 2) ? 3 : 1) / 4);
    const auto dy = static_cast<uint32_t>(top + (bottom - top) * ((q / 2) ? 3 : 1) / 4);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(page.At(dx, dy, c), photo.samples(sx, sy, c)) << "quadrant " << q;
  }
  // Just outside each edge the sheet stays white; just inside is photograph.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(page.At(static_cast<uint32_t>(left - 1), static_cast<uint32_t>(top + 5), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(right), static_cast<uint32_t>(top + 5), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(left + 5), static_cast<uint32_t>(top - 1), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(left + 5), static_cast<uint32_t>(bottom), c), white);
    EXPECT_EQ(page.At(static_cast<uint32_t>(left), static_cast<uint32_t>(top), c),
              photo.samples(0, 0, c));
    EXPECT_EQ(page.At(static_cast<uint32_t>(right - 1), static_cast<uint32_t>(bottom - 1), c),
              photo.samples(photo.width - 1, photo.height - 1, c));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, PrintPageEndToEnd, ::testing::Values(8, 16));

// The bounding box of the non-white pixels of a page.
struct Box {
  uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
};
Box InkBox(const printtest::PrintedPage& page) {
  Box b;
  const int white = page.info.bitsPerColor == 16 ? 65535 : 255;
  for (uint32_t y = 0; y < page.info.height; ++y)
    for (uint32_t x = 0; x < page.info.width; ++x)
      if (page.At(x, y, 0) != white || page.At(x, y, 1) != white || page.At(x, y, 2) != white) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

TEST(PrintPageBorderless, PhotographCoversTheWholeSheet) {
  // Borderless on glossy paper: the printable area reaches past the sheet's
  // edges, so a photograph filling the page leaves no white edge.
  PrintSession session;
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                                 {JKEY_PRINTER_MEDIA_ID, 9},
                                                 {JKEY_PRINTER_QUALITY_ID, 3},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1},
                                                 {JKEY_PRINTER_BORDER_TYPE, 1}});
  ASSERT_FALSE(set.is_null());
  ASSERT_EQ(set[JKEY_PRINTER_BORDER_TYPE], 1);
  const nlohmann::json paperInfo = session.LastResult()[JKEY_PRINTER_PAPERINFO];
  const Photo photo = session.MakePhoto("quads", 320, 240, 8);
  PagePlan plan;
  plan.x = 0;
  plan.y = 0;
  plan.w = paperInfo[JKEY_PRINTER_PAPER_WIDTH].get<double>();
  plan.h = paperInfo[JKEY_PRINTER_PAPER_HEIGHT].get<double>();
  const std::string pagePath = session.Work("page.json");
  testsupport::WriteFile(pagePath, PageDocument(plan, paperInfo, photo).dump());
  const auto result = session.Print({{JKEY_PAGE_JSON_PATH, pagePath},
                                     {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                                     {JKEY_PRINTER_CURRENTSET, set}});
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.files.size(), 1u);
  printtest::PrintedPage page;
  ASSERT_TRUE(printtest::ReadPrinted(result.files[0], page));
  const int dpi = static_cast<int>(page.info.resolutionX);
  EXPECT_EQ(page.info.width, static_cast<uint32_t>(std::lround(1016 / 254.0 * dpi)));
  // Every corner of the sheet shows the photograph's corner.
  const uint32_t w = page.info.width - 1, h = page.info.height - 1;
  const std::pair<uint32_t, uint32_t> corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  const std::pair<int, int> sources[4] = {
      {0, 0}, {photo.width - 1, 0}, {0, photo.height - 1}, {photo.width - 1, photo.height - 1}};
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(page.At(corners[k].first, corners[k].second, c),
                photo.samples(sources[k].first, sources[k].second, c))
          << "corner " << k;
    }
  }
}

// A borderless page is enlarged past the sheet by the driver's overspray;
// the enlargement is centred: a chart filling the page has its centre (the
// corner where its four quadrants meet) on the sheet's centre, portrait and
// landscape.
class PrintPageBorderlessChart : public ::testing::TestWithParam<bool> {};

TEST_P(PrintPageBorderlessChart, ChartCentreLandsOnTheSheetCentre) {
  const bool landscape = GetParam();
  PrintSession session;
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                                 {JKEY_PRINTER_MEDIA_ID, 9},
                                                 {JKEY_PRINTER_QUALITY_ID, 3},
                                                 {JKEY_PRINTER_PAPERSOURCE_ID, 1},
                                                 {JKEY_PRINTER_BORDER_TYPE, 1}});
  ASSERT_FALSE(set.is_null());
  ASSERT_EQ(set[JKEY_PRINTER_BORDER_TYPE], 1);
  const nlohmann::json paperInfo = session.LastResult()[JKEY_PRINTER_PAPERINFO];
  const Photo chart =
      landscape ? session.MakePhoto("chart", 600, 400, 8) : session.MakePhoto("chart", 400, 600, 8);
  PagePlan plan;
  plan.landscape = landscape;
  plan.x = 0;
  plan.y = 0;
  plan.w =
      paperInfo[landscape ? JKEY_PRINTER_PAPER_HEIGHT : JKEY_PRINTER_PAPER_WIDTH].get<double>();
  plan.h =
      paperInfo[landscape ? JKEY_PRINTER_PAPER_WIDTH : JKEY_PRINTER_PAPER_HEIGHT].get<double>();
  const std::string pagePath = session.Work("page.json");
  testsupport::WriteFile(pagePath, PageDocument(plan, paperInfo, chart).dump());
  const auto result = session.Print({{JKEY_PAGE_JSON_PATH, pagePath},
                                     {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                                     {JKEY_PRINTER_CURRENTSET, set}});
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.files.size(), 1u);
  printtest::PrintedPage page;
  ASSERT_TRUE(printtest::ReadPrinted(result.files[0], page));
  const uint32_t w = page.info.width, h = page.info.height;
  // The first column (on a row through the upper quadrants) and the first
  // row (on a column through the left ones) that show another quadrant.
  const auto differs = [&page](uint32_t x0, uint32_t y0, uint32_t x, uint32_t y) {
    for (int c = 0; c < 3; ++c)
      if (page.At(x, y, c) != page.At(x0, y0, c)) return true;
    return false;
  };
  uint32_t cx = 0, cy = 0;
  while (cx < w && !differs(0, h / 4, cx, h / 4)) ++cx;
  while (cy < h && !differs(w / 4, 0, w / 4, cy)) ++cy;
  EXPECT_NEAR(static_cast<double>(cx), w / 2.0, 1.0);
  EXPECT_NEAR(static_cast<double>(cy), h / 2.0, 1.0);
  // Nothing of the sheet is left white.
  for (const auto& [x, y] :
       std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
    EXPECT_NE(page.At(x, y, 0), 255) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Orientations, PrintPageBorderlessChart, ::testing::Bool());

// A roll page longer than the drawing layer's 32767-pixel side (2.5 m of
// 1/360 inch) on the large-format model at its lowest resolution: the page
// prints whole, a photograph past 2.3 m lands where the geometry says. The
// page is gray (one channel) and read back row by row.
TEST(PrintPageLongRoll, APageLongerThanTheDrawingLimitPrintsWhole) {
  PrintSession session("Pellion LF-4600");
  const double width = 2880, height = 35433;  // 203.2 mm x 2.5 m in 1/360 inch
  const nlohmann::json set = session.CurrentSet({{JKEY_PRINTER_PAPERSOURCE_ID, 16},
                                                 {JKEY_PRINTER_PAPER_SIZE_ID, 10001},
                                                 {JKEY_PRINTER_PAPER_USERDEF_WIDTH, width},
                                                 {JKEY_PRINTER_PAPER_USERDEF_HEIGHT, height},
                                                 {JKEY_PRINTER_MEDIA_ID, 9},
                                                 {JKEY_PRINTER_QUALITY_ID, 3}});
  ASSERT_FALSE(set.is_null());
  const nlohmann::json paperInfo = session.LastResult()[JKEY_PRINTER_PAPERINFO];
  ASSERT_GT(paperInfo[JKEY_PRINTER_PAPER_HEIGHT].get<double>(), 32767);
  const Photo photo = session.MakePhoto("quads", 320, 240, 8);
  PagePlan plan;
  plan.colorType = 1;
  plan.x = 400;
  plan.y = 34000;  // past 32767 layout units
  plan.w = 1600;
  plan.h = 1200;
  const std::string pagePath = session.Work("page.json");
  testsupport::WriteFile(pagePath, PageDocument(plan, paperInfo, photo).dump());
  const auto result = session.Print({{JKEY_PAGE_JSON_PATH, pagePath},
                                     {JKEY_PRINTER_VEX_FOLDER, session.Catalog().Vex()},
                                     {JKEY_PRINTER_CURRENTSET, set}});
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.files.size(), 1u);

  platform::PwgRasterReader reader;
  platform::PwgPageInfo info;
  ASSERT_TRUE(reader.Open(result.files[0]) && reader.NextPage(info));
  const int dpi = static_cast<int>(info.resolutionY);
  EXPECT_EQ(info.numColors, 1u);
  EXPECT_EQ(info.height, static_cast<uint32_t>(std::lround(height * dpi / 360.0)));
  // The rows that hold ink, and the gray of the photograph's quadrants.
  std::vector<uint8_t> row(info.bytesPerLine);
  uint32_t first = UINT32_MAX, last = 0;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept;
  for (uint32_t y = 0; y < info.height; ++y) {
    ASSERT_TRUE(reader.ReadRow(row.data())) << y;
    if (std::any_of(row.begin(), row.begin() + info.width, [](uint8_t v) { return v != 255; })) {
      first = std::min(first, y);
      last = y;
      if (kept.empty() || y - kept.back().first >= 50) kept.emplace_back(y, row);
    }
  }
  // Scale to the printable width; the roll's top margin is 3 mm.
  const std::vector<int> m = SourceMargins("lf4600.json", 16);
  const double ox = std::lround(m[0] * dpi / 254.0), oy = std::lround(m[1] * dpi / 254.0);
  const double printable = info.width - ox - std::lround(m[2] * dpi / 254.0);
  const double s =
      (std::floor((ox + printable) * 360.0 / dpi + 0.5) - std::floor(ox * 360.0 / dpi + 0.5)) /
      width;
  const auto top = static_cast<uint32_t>(oy + ToDevice(std::trunc(plan.y * s), dpi));
  const auto bottom =
      static_cast<uint32_t>(oy + ToDevice(std::trunc(plan.y * s) + std::trunc(plan.h * s), dpi));
  EXPECT_EQ(first, top);
  EXPECT_EQ(last + 1, bottom);
  // Upper and lower halves of the photograph show their quadrants' grays.
  const auto gray = [&photo](int x, int y) {
    return (photo.samples(x, y, 0) * 30 + photo.samples(x, y, 1) * 59 +
            photo.samples(x, y, 2) * 11) /
           100;
  };
  const auto left = static_cast<uint32_t>(ox + ToDevice(std::trunc(plan.x * s), dpi));
  const auto quarter = static_cast<uint32_t>(ToDevice(std::trunc(plan.w * s), dpi) / 4);
  ASSERT_GE(kept.size(), 4u);
  const auto& upper = kept[1].second;
  const auto& lower = kept[kept.size() - 2].second;
  EXPECT_EQ(upper[left + quarter], gray(0, 0));
  EXPECT_EQ(upper[left + 3 * quarter], gray(photo.width - 1, 0));
  EXPECT_EQ(lower[left + quarter], gray(0, photo.height - 1));
  EXPECT_EQ(lower[left + 3 * quarter], gray(photo.width - 1, photo.height - 1));
}

class PrintPageCases : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ = session_.CurrentSet({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                                {JKEY_PRINTER_MEDIA_ID, 3},
                                {JKEY_PRINTER_QUALITY_ID, 2},
                                {JKEY_PRINTER_PAPERSOURCE_ID, 1}});
    ASSERT_FALSE(set_.is_null());
    paperInfo_ = session_.LastResult()[JKEY_PRINTER_PAPERINFO];
    photo_ = session_.MakePhoto("quads", 320, 240, 8);
  }
  nlohmann::json Request(const PagePlan& plan) {
    const std::string pagePath = session_.Work("page.json");
    testsupport::WriteFile(pagePath, PageDocument(plan, paperInfo_, photo_).dump());
    return {{JKEY_PAGE_JSON_PATH, pagePath},
            {JKEY_PRINTER_VEX_FOLDER, session_.Catalog().Vex()},
            {JKEY_PRINTER_CURRENTSET, set_}};
  }
  // The sample of quadrant q (0 top-left, 1 top-right, 2 bottom-left, 3
  // bottom-right of the photograph).
  int Quadrant(int q, int c) const {
    return photo_.samples((q % 2) ? photo_.width - 1 : 0, (q / 2) ? photo_.height - 1 : 0, c);
  }
  PrintSession session_;
  nlohmann::json set_, paperInfo_;
  Photo photo_;
};

TEST_F(PrintPageCases, LandscapePageIsTurnedClockwiseOntoTheSheet) {
  PagePlan plan;
  plan.landscape = true;
  plan.x = 200;
  plan.y = 100;
  plan.w = 640;
  plan.h = 480;
  const auto result = session_.Print(Request(plan));
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.files.size(), 1u);
  printtest::PrintedPage page;
  ASSERT_TRUE(printtest::ReadPrinted(result.files[0], page));
  const Box b = InkBox(page);
  ASSERT_LT(b.left, b.right);
  // Turned: the photograph is taller than wide on the sheet, its top-left
  // quadrant lands top-right, its bottom-left top-left.
  EXPECT_GT(b.bottom - b.top, b.right - b.left);
  const uint32_t qx = (b.right - b.left) / 4, qy = (b.bottom - b.top) / 4;
  const std::pair<uint32_t, uint32_t> at[4] = {{b.right - qx, b.top + qy},     // q0
                                               {b.right - qx, b.bottom - qy},  // q1
                                               {b.left + qx, b.top + qy},      // q2
                                               {b.left + qx, b.bottom - qy}};  // q3
  for (int q = 0; q < 4; ++q)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(page.At(at[q].first, at[q].second, c), Quadrant(q, c)) << "q" << q;
  // The frame lies inside the sheet at the printable origin side: the
  // photograph's top edge in the page (y = 100) is its right edge on paper.
  EXPECT_LT(b.right, page.info.width);
}

TEST_F(PrintPageCases, BackgroundFillsThePrintableAreaOnly) {
  // A grayscale page prints its background gray, as its thumbnail shows it:
  // (30 R + 59 G + 11 B) / 100, in a one-channel raster.
  PagePlan plan;
  plan.colorType = 1;
  plan.printBack = true;
  plan.backColor = 0x336699;
  const auto result = session_.Print(Request(plan));
  ASSERT_EQ(result.code, 0);
  printtest::PrintedPage page;
  ASSERT_TRUE(printtest::ReadPrinted(result.files.at(0), page));
  const std::vector<int> m = SourceMargins("px820.json", 1);
  const int dpi = static_cast<int>(page.info.resolutionX);
  const auto ox = static_cast<uint32_t>(std::lround(m[0] * dpi / 254.0));
  const auto oy = static_cast<uint32_t>(std::lround(m[1] * dpi / 254.0));
  const Box b = InkBox(page);
  EXPECT_EQ(b.left, ox);
  EXPECT_EQ(b.top, oy);
  EXPECT_EQ(b.right, page.info.width - static_cast<uint32_t>(std::lround(m[2] * dpi / 254.0)));
  EXPECT_EQ(b.bottom, page.info.height - static_cast<uint32_t>(std::lround(m[3] * dpi / 254.0)));
  EXPECT_EQ(page.info.numColors, 1u);
  EXPECT_EQ(page.At(ox + 1, oy + 1, 0), (0x33 * 30 + 0x66 * 59 + 0x99 * 11) / 100);
}

TEST_F(PrintPageCases, GalleryWrapPrintsItsSidesAroundTheCanvas) {
  // A 600 x 400 canvas with 150 + 50 units of coloured side on each edge,
  // placed so the wrap area starts at the printable corner. On a grayscale
  // page the green sides and the photograph print in gray.
  PagePlan plan;
  plan.layoutType = 2;
  plan.colorType = 1;
  plan.x = 200;
  plan.y = 200;
  plan.w = 600;
  plan.h = 400;
  nlohmann::json request = Request(plan);
  auto page = nlohmann::json::parse(testsupport::ReadFile(request[JKEY_PAGE_JSON_PATH]));
  page[JKEY_GWRAP_VALUE] = {{JKEY_GWRAP_CANVAS_WIDTH, 600},   {JKEY_GWRAP_CANVAS_HEIGHT, 400},
                            {JKEY_GWRAP_THICKNESS, 150},      {JKEY_GWRAP_EXTENSION, 50},
                            {JKEY_GWRAP_TRIM_MARK, false},    {JKEY_GWRAP_WRAP_TYPE, 1},
                            {JKEY_GWRAP_BACK_COLOR, 0x00FF00}};
  testsupport::WriteFile(request[JKEY_PAGE_JSON_PATH], page.dump());
  const auto result = session_.Print(request);
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.files.size(), 1u);
  printtest::PrintedPage printed;
  ASSERT_TRUE(printtest::ReadPrinted(result.files[0], printed));

  const int dpi = static_cast<int>(printed.info.resolutionX);
  const std::vector<int> m = SourceMargins("px820.json", 1);
  const auto ox = static_cast<uint32_t>(std::lround(m[0] * dpi / 254.0));
  const auto oy = static_cast<uint32_t>(std::lround(m[1] * dpi / 254.0));
  const Box b = InkBox(printed);
  EXPECT_EQ(b.left, ox);
  EXPECT_EQ(b.top, oy);
  // The wrap area is the canvas plus a side on each edge: 1000 x 800 units.
  EXPECT_NEAR((b.right - b.left) * 800.0 / (b.bottom - b.top), 1000.0, 10.0);
  const uint32_t side = (b.right - b.left) / 5;  // 200 of 1000 units
  const uint32_t midY = (b.top + b.bottom) / 2, midX = (b.left + b.right) / 2;
  const std::pair<uint32_t, uint32_t> sides[4] = {{b.left + side / 2, midY},
                                                  {b.right - side / 2, midY},
                                                  {midX, b.top + side / 2},
                                                  {midX, b.bottom - side / 2}};
  for (const auto& [x, y] : sides) EXPECT_EQ(printed.At(x, y, 0), 255 * 59 / 100) << x << "," << y;
  // The photograph fills the canvas: its quadrants at the canvas's quarter points.
  const uint32_t cw = b.right - b.left - 2 * side, ch = b.bottom - b.top - 2 * side;
  for (int q = 0; q < 4; ++q) {
    const uint32_t x = b.left + side + cw * ((q % 2) ? 3 : 1) / 4;
    const uint32_t y = b.top + side + ch * ((q / 2) ? 3 : 1) / 4;
    EXPECT_EQ(printed.At(x, y, 0),
              (Quadrant(q, 0) * 30 + Quadrant(q, 1) * 59 + Quadrant(q, 2) * 11) / 100)
        << "q" << q;
  }
}

TEST_F(PrintPageCases, EveryColorAndLayoutTypePrints) {
  struct Case {
    int layoutType, colorType, code;
  };
  // Plain paper offers no enhanced colour variant: the enhanced colour
  // types cannot set their colour mode there.
  for (const Case& c : std::vector<Case>{{0, 0, 0},
                                         {0, 1, 0},
                                         {0, 2, 0},
                                         {0, 3, 0},
                                         {0, 4, 0x80},
                                         {0, 5, 0x80},
                                         {1, 0, 0},
                                         {3, 0, 0}}) {
    std::error_code ec;
    std::filesystem::remove_all(session_.OutputFolder(), ec);
    PagePlan plan;
    plan.layoutType = c.layoutType;
    plan.colorType = c.colorType;
    nlohmann::json request = Request(plan);
    auto page = nlohmann::json::parse(testsupport::ReadFile(request[JKEY_PAGE_JSON_PATH]));
    page[JKEY_TONR_VALUE] = {{JKEY_TONR_GAMMA, 180}, {JKEY_TONR_CONTRAST, 0}};
    page[JKEY_CM_OUT_PROFILE_PATH] =
        testsupport::BinaryDir() + "/share/quillot/drivers/3/profiles/PX820_Plain.icc";
    page[JKEY_CM_RENDERING_INTENT] = 2;
    testsupport::WriteFile(request[JKEY_PAGE_JSON_PATH], page.dump());
    const auto result = session_.Print(request);
    ASSERT_EQ(result.code, c.code) << "layout " << c.layoutType << " colour " << c.colorType;
    EXPECT_TRUE(session_.EngineTemporaryFiles().empty());
    if (c.code != 0) {
      EXPECT_TRUE(result.files.empty());
      continue;
    }
    ASSERT_EQ(result.files.size(), 1u);
    printtest::PrintedPage printed;
    ASSERT_TRUE(printtest::ReadPrinted(result.files[0], printed));
    const Box b = InkBox(printed);
    EXPECT_LT(b.left, b.right) << "the photograph was printed";
    // The page is filled inside the frame: the ink box is the photograph's.
    EXPECT_GT(b.right - b.left, printed.info.width / 3);
    EXPECT_TRUE(session_.EngineTemporaryFiles().empty());
  }
}

TEST_F(PrintPageCases, FreshEngineProcessPrintsFromTheCacheFiles) {
  session_.Catalog().Restart();
  nlohmann::json request = Request(PagePlan());
  request.erase(JKEY_PRINTER_CHANGED_PARAM);
  const auto result = session_.Print(request);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.files.size(), 1u);
  EXPECT_TRUE(session_.EngineTemporaryFiles().empty());
}

TEST_F(PrintPageCases, BadInputGivesItsCodeAndLeavesNothing) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    int code;
  };
  const std::vector<Case> cases = {
      {"no print settings", [](nlohmann::json& r) { r.erase(JKEY_PRINTER_CURRENTSET); }, 0x100},
      {"unknown queue",
       [](nlohmann::json& r) { r[JKEY_PRINTER_CURRENTSET][JKEY_PRINTER_QUEUE_NAME] = "Nowhere"; },
       0x2},
      {"missing page document",
       [](nlohmann::json& r) { r[JKEY_PAGE_JSON_PATH] = "/nonexistent/page.json"; }, 0x200000},
      {"vanished photograph",
       [this](nlohmann::json& r) {
         auto page = nlohmann::json::parse(testsupport::ReadFile(r[JKEY_PAGE_JSON_PATH]));
         page[JKEY_PAGE_IMAGE_LAYOUT_LIST][0][JKEY_IMAGE_IMAGE][JKEY_ORIGINAL_IMAGE_PATH] =
             session_.Work("gone.tif");
         testsupport::WriteFile(r[JKEY_PAGE_JSON_PATH], page.dump());
       },
       0x2000000},
      {"refused monochrome settings",
       [](nlohmann::json& r) {
         auto page = nlohmann::json::parse(testsupport::ReadFile(r[JKEY_PAGE_JSON_PATH]));
         page[JKEY_PAGE_COLOR_TYPE] = 2;
         page[JKEY_TONR_VALUE] = {{JKEY_TONR_GAMMA, 0}};  // no such tone type
         testsupport::WriteFile(r[JKEY_PAGE_JSON_PATH], page.dump());
       },
       0x80},
  };
  for (const Case& c : cases) {
    nlohmann::json request = Request(PagePlan());
    c.spoil(request);
    const auto result = session_.Print(request);
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_TRUE(result.files.empty()) << c.what;
    EXPECT_TRUE(session_.EngineTemporaryFiles().empty()) << c.what;
  }
  // The engine still prints.
  EXPECT_EQ(session_.Print(Request(PagePlan())).code, 0);
}

TEST_F(PrintPageCases, AnOutputFolderThatCannotBeMadeFailsTheJobAndLeavesNothing) {
  // The queue's output folder is taken by a file: the spooler cannot write
  // the job, the print fails with the job code and nothing is left behind.
  std::error_code ec;
  std::filesystem::remove_all(session_.OutputFolder(), ec);
  testsupport::WriteFile(session_.OutputFolder(), "not a folder");
  const auto result = session_.Print(Request(PagePlan()));
  EXPECT_EQ(result.code, 0x40);
  EXPECT_TRUE(session_.EngineTemporaryFiles().empty());
  EXPECT_EQ(testsupport::ReadFile(session_.OutputFolder()), "not a folder");
  std::filesystem::remove(session_.OutputFolder(), ec);
  // The engine still prints.
  EXPECT_EQ(session_.Print(Request(PagePlan())).code, 0);
}

TEST_F(PrintPageCases, CancelStopsTheJobAndLeavesNothingBehind) {
  // Cancel requested at the first poll, after some polls, and late.
  for (int cancelAt : {0, 2, 8}) {
    std::error_code ec;
    std::filesystem::remove_all(session_.OutputFolder(), ec);
    const auto result = session_.Print(Request(PagePlan()),
                                       [cancelAt](int, int polls) { return polls >= cancelAt; });
    // A cancelled job reports no error code. Either it stopped before the
    // hand-off (nothing in the output folder) or the document had already
    // reached the spooler and counts as printed: never a partial file.
    EXPECT_EQ(result.code, 0) << cancelAt;
    for (const std::string& f : result.files) {
      EXPECT_NE(f.find(".pwg"), std::string::npos) << f;
      EXPECT_EQ(f.find("/.job-"), std::string::npos) << f;
      printtest::PrintedPage page;
      EXPECT_TRUE(printtest::ReadPrinted(f, page)) << "a complete document";
    }
    EXPECT_TRUE(session_.EngineTemporaryFiles().empty()) << cancelAt;
    if (cancelAt == 0) {
      EXPECT_TRUE(result.files.empty());
    }
  }
  EXPECT_EQ(session_.Print(Request(PagePlan())).code, 0);
}

}  // namespace
