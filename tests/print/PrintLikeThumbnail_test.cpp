// Prints of a real photograph against their thumbnails: the same page
// drawn by CreateThumbnail and printed by PrintPage must look the same once
// both are scaled to one size (cells averaged over the same page region);
// the tolerance covers resampling only (the thumbnail is drawn from the
// 300-pixel preview, the print from the full-size source).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/print/PrintSession.h"
#include "tests/print/ThumbnailCompare.h"
#include "tests/support/SharedFixtures.h"

namespace {

using printtest::PrintSession;
using printtest::Region;

// Cell means of print and thumbnail agree to within this (0..255), on
// average and at worst.
constexpr double kMeanTolerance = 4.0;
constexpr double kMaxTolerance = 16.0;

// A photograph frame on a page, page units (1/360 inch).
struct Frame {
  double x, y, w, h;
  Frame Grown(double t) const { return {x - t, y - t, w + 2 * t, h + 2 * t}; }
};

// Frame lines of the pages: page units, like every other length.
constexpr int kFrameLine = 60;

class PrintLikeThumbnail : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fixture =
        testsupport::SharedFixturesDir() + "/jpeg/camera/compact-4mp_evil1.jpg";
    QUILLOT_NEED_SHARED_FIXTURES(fixture);
    // 10 x 15 cm plain paper, draft (360 dpi).
    ASSERT_TRUE(UseSettings({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                             {JKEY_PRINTER_MEDIA_ID, 3},
                             {JKEY_PRINTER_QUALITY_ID, 2},
                             {JKEY_PRINTER_PAPERSOURCE_ID, 1}}));
    photo_ = session_.DecodeFile("evil", fixture);
  }

  bool UseSettings(const nlohmann::json& wanted) {
    set_ = session_.CurrentSet(wanted);
    paperInfo_ = session_.LastResult()[JKEY_PRINTER_PAPERINFO];
    return !set_.is_null();
  }
  double PaperWidth() const { return paperInfo_[JKEY_PRINTER_PAPER_WIDTH].get<double>(); }
  double PaperHeight() const { return paperInfo_[JKEY_PRINTER_PAPER_HEIGHT].get<double>(); }

  nlohmann::json PageDocument(int colorType, const Frame& f) {
    const nlohmann::json image = {{JKEY_EXIF_JSON_PATH, photo_.exif},
                                  {JKEY_DST_RAW_IMAGE_PATH, photo_.raw},
                                  {JKEY_ORIGINAL_IMAGE_PATH, photo_.source},
                                  {JKEY_RAW_IMAGE_WIDTH, photo_.width},
                                  {JKEY_RAW_IMAGE_HEIGHT, photo_.height}};
    const nlohmann::json element = {
        {JKEY_IMAGE_LOCATION_X, f.x},     {JKEY_IMAGE_LOCATION_Y, f.y},
        {JKEY_IMAGE_LOCATION_WIDTH, f.w}, {JKEY_IMAGE_LOCATION_HEIGHT, f.h},
        {JKEY_IMAGE_ROTATION, 0},         {JKEY_IMAGE_IMAGE, image}};
    return {{JKEY_PAGE_LAYOUT_TYPE, 0},
            {JKEY_PAGE_COLOR_TYPE, colorType},
            {JKEY_PAGE_PAPER_WIDTH, paperInfo_[JKEY_PRINTER_PAPER_WIDTH]},
            {JKEY_PAGE_PAPER_HEIGHT, paperInfo_[JKEY_PRINTER_PAPER_HEIGHT]},
            {JKEY_PAGE_LANDSCAPE, false},
            {JKEY_PRINTER_PAPERINFO, paperInfo_},
            {JKEY_PAGE_PRINT_BACK, false},
            {JKEY_PAGE_PRINT_FRAME_LINE, true},
            {JKEY_PAGE_FRAME_LINE_COLOR, 0xC03020},
            {JKEY_PAGE_FRAME_LINE_THICKNESS, kFrameLine},
            {JKEY_TONR_VALUE,
             {{JKEY_TONR_CIRCLE_X, 30},
              {JKEY_TONR_CIRCLE_Y, -20},
              {JKEY_TONR_GAMMA, 200},
              {JKEY_TONR_CONTRAST, 10},
              {JKEY_TONR_SHADOW, 5}}},
            {JKEY_PAGE_IMAGE_LAYOUT_LIST, {element}},
            {JKEY_PAGE_THUMBNAIL,
             {{JKEY_DST_RAW_IMAGE_PATH, session_.Work("thumb.raw")}, {JKEY_RAW_MAX_SIZE, 600}}}};
  }

  // Writes the page, draws its thumbnail and prints it.
  bool ThumbnailAndPrint(const nlohmann::json& page, printtest::Thumbnail& thumb,
                         printtest::PrintedPage& printed) {
    const std::string path = session_.Work("page.json");
    testsupport::WriteFile(path, page.dump());
    if (!printtest::MakeThumbnail(session_, path, thumb)) return false;
    std::error_code ec;
    std::filesystem::remove_all(session_.OutputFolder(), ec);
    const auto result = session_.Print({{JKEY_PAGE_JSON_PATH, path},
                                        {JKEY_PRINTER_VEX_FOLDER, session_.Catalog().Vex()},
                                        {JKEY_PRINTER_CURRENTSET, set_}});
    return result.code == 0 && result.files.size() == 1 &&
           printtest::ReadPrinted(result.files[0], printed);
  }

  // Where the frame lands in the thumbnail (the band rule: half up).
  Region ThumbnailBox(const printtest::Thumbnail& thumb, const Frame& f) const {
    const double t = thumb.height / paperInfo_[JKEY_PRINTER_PAPER_HEIGHT].get<double>();
    const double l = std::floor(f.x * t + 0.5), top = std::floor(f.y * t + 0.5);
    return {l, top, l + std::floor(f.w * t + 0.5), top + std::floor(f.h * t + 0.5)};
  }

  // Where the frame lands on the sheet: scale to the printable width,
  // positions truncated in layout units, from the printable corner.
  Region PrintedBox(const printtest::PrintedPage& page, const Frame& f) const {
    const int dpi = static_cast<int>(page.info.resolutionX);
    const double ox = std::lround(30 * dpi / 254.0);  // the cassette's 3 mm margins
    const double printable = page.info.width - 2 * ox;
    const double s =
        (std::floor((ox + printable) * 360.0 / dpi + 0.5) - std::floor(ox * 360.0 / dpi + 0.5)) /
        paperInfo_[JKEY_PRINTER_PAPER_WIDTH].get<double>();
    const auto device = [dpi](double v) { return std::floor(v * dpi / 360.0 + 0.5); };
    const double l = std::trunc(f.x * s), t = std::trunc(f.y * s);
    return {ox + device(l), ox + device(t), ox + device(l + std::trunc(f.w * s)),
            ox + device(t + std::trunc(f.h * s))};
  }

  // Colour type 0 thumbnails are matched for the display: an sRGB one, so
  // that they show the photograph's sRGB values as the print does.
  PrintSession session_{
      "Pellion PX-820 Series",
      {{"QUILLOT_DISPLAY_PROFILE",
        testsupport::BinaryDir() + "/share/quillot/profiles/sRGB-IEC61966-2.1.icc"}}};
  nlohmann::json set_, paperInfo_;
  printtest::Photo photo_;
};

// Gray and toned pages with frame lines: the photograph and its frame (in
// page units) print as the thumbnail shows them.
TEST_F(PrintLikeThumbnail, GrayAndTonedPagesPrintTheirThumbnailsColoursAndFrames) {
  const Frame photo{100, 150, 1200, 900};
  // Compared over the photograph, its frame and as much white around it.
  const Frame frame = photo.Grown(2 * kFrameLine);
  for (int colorType : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "colour type " << colorType);
    printtest::Thumbnail thumb;
    printtest::PrintedPage printed;
    ASSERT_TRUE(ThumbnailAndPrint(PageDocument(colorType, photo), thumb, printed));
    // A gray page is a one-channel raster; a toned page keeps its tint.
    EXPECT_EQ(printed.info.numColors, colorType == 1 ? 1u : 3u);
    const Region p = PrintedBox(printed, frame);
    const printtest::Difference d =
        printtest::Compare(printed, p, thumb, ThumbnailBox(thumb, frame), 24, 18);
    EXPECT_LT(d.mean, kMeanTolerance) << d.Describe();
    EXPECT_LT(d.max, kMaxTolerance) << d.Describe();
    if (colorType == 2) {
      int tinted = 0;
      for (uint32_t y = static_cast<uint32_t>(p.top); y < p.bottom; y += 7)
        for (uint32_t x = static_cast<uint32_t>(p.left); x < p.right; x += 7)
          tinted += printed.At(x, y, 0) != printed.At(x, y, 2);
      EXPECT_GT(tinted, 100);
    }
  }
}

// A borderless page is the thumbnail enlarged about the sheet's centre: the
// page point p lands at sheet centre + (p - page centre) x k, k the device
// pixels per page unit of the overspraying printable width.
TEST_F(PrintLikeThumbnail, BorderlessPrintIsTheThumbnailEnlargedAboutTheCentre) {
  ASSERT_TRUE(UseSettings({{JKEY_PRINTER_PAPER_SIZE_ID, 13},
                           {JKEY_PRINTER_MEDIA_ID, 9},
                           {JKEY_PRINTER_QUALITY_ID, 3},
                           {JKEY_PRINTER_PAPERSOURCE_ID, 1},
                           {JKEY_PRINTER_BORDER_TYPE, 1}}));
  ASSERT_EQ(set_[JKEY_PRINTER_BORDER_TYPE], 1);
  printtest::Thumbnail thumb;
  printtest::PrintedPage printed;
  ASSERT_TRUE(
      ThumbnailAndPrint(PageDocument(0, {0, 0, PaperWidth(), PaperHeight()}), thumb, printed));
  const int dpi = static_cast<int>(printed.info.resolutionX);
  const double w = printed.info.width, h = printed.info.height;
  // The borderless cassette oversprays 2.5 mm left and right.
  const double over = std::lround(25 * dpi / 254.0);
  const double s =
      (std::floor((w + over) * 360.0 / dpi + 0.5) - std::floor(-over * 360.0 / dpi + 0.5)) /
      PaperWidth();
  const double k = s * dpi / 360.0;
  // The central 90 % of what the sheet shows, in page units.
  const double halfW = 0.45 * w / k, halfH = 0.45 * h / k;
  const double cx = PaperWidth() / 2, cy = PaperHeight() / 2;
  const double t = thumb.width / PaperWidth();
  const Region inThumb{(cx - halfW) * t, (cy - halfH) * t, (cx + halfW) * t, (cy + halfH) * t};
  const Region onSheet{w / 2 - halfW * k, h / 2 - halfH * k, w / 2 + halfW * k, h / 2 + halfH * k};
  const printtest::Difference d = printtest::Compare(printed, onSheet, thumb, inThumb, 16, 24);
  EXPECT_LT(d.mean, kMeanTolerance) << d.Describe();
  EXPECT_LT(d.max, kMaxTolerance) << d.Describe();
}

// Gallery wraps of types 2 (mirrored sides and corners) and 3 (the
// photograph round the edge), without and with shaded sides: the whole wrap
// area prints as the thumbnail shows it.
TEST_F(PrintLikeThumbnail, GalleryWrapSidesPrintAsTheThumbnailShowsThem) {
  // A 900 x 600 canvas, sides of 150 + 60 units; the photograph on the
  // canvas (type 2) or over the whole wrap area (type 3).
  constexpr double kCanvasW = 900, kCanvasH = 600, kSide = 210;
  struct Case {
    int wrapType, shading;
  };
  for (const Case& c : std::vector<Case>{{2, 0}, {3, 0}, {2, 4}, {3, 4}}) {
    SCOPED_TRACE(testing::Message() << "wrap type " << c.wrapType << ", shading " << c.shading);
    const Frame photo = c.wrapType == 2 ? Frame{kSide, kSide, kCanvasW, kCanvasH}
                                        : Frame{0, 0, kCanvasW + 2 * kSide, kCanvasH + 2 * kSide};
    nlohmann::json page = PageDocument(0, photo);
    page[JKEY_PAGE_LAYOUT_TYPE] = 2;
    page[JKEY_PAGE_PRINT_FRAME_LINE] = false;
    page[JKEY_GWRAP_VALUE] = {
        {JKEY_GWRAP_CANVAS_WIDTH, kCanvasW}, {JKEY_GWRAP_CANVAS_HEIGHT, kCanvasH},
        {JKEY_GWRAP_THICKNESS, 150},         {JKEY_GWRAP_EXTENSION, 60},
        {JKEY_GWRAP_TRIM_MARK, false},       {JKEY_GWRAP_WRAP_TYPE, c.wrapType},
        {JKEY_GWRAP_SHADING, c.shading}};
    printtest::Thumbnail thumb;
    printtest::PrintedPage printed;
    ASSERT_TRUE(ThumbnailAndPrint(page, thumb, printed));
    // The wrap area starts at the printable corner on both: the printer
    // margins (page units) in the thumbnail, the printable origin on paper.
    const Frame area{0, 0, kCanvasW + 2 * kSide, kCanvasH + 2 * kSide};
    const double t = thumb.height / PaperHeight();
    const double mx =
        std::floor(paperInfo_[JKEY_PRINTER_PAPER_MARGIN_LEFT].get<double>() * t + 0.5);
    const double my = std::floor(paperInfo_[JKEY_PRINTER_PAPER_MARGIN_TOP].get<double>() * t + 0.5);
    const Region inThumb{mx + area.x * t, my + area.y * t, mx + (area.x + area.w) * t,
                         my + (area.y + area.h) * t};
    const printtest::Difference d =
        printtest::Compare(printed, PrintedBox(printed, area), thumb, inThumb, 22, 18);
    EXPECT_LT(d.mean, kMeanTolerance) << d.Describe();
    EXPECT_LT(d.max, kMaxTolerance) << d.Describe();
  }
}

}  // namespace
