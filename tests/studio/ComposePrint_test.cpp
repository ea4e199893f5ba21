// Intents composed into page documents and printed through the real engine
// to the folder spooler: the printed pixels show each photograph where the
// intent puts it, turned upright, in the intended quadrant order, and
// never stretched.
#include <gtest/gtest.h>

#include <cmath>

#include "studio/compose/PageComposer.h"
#include "studio/compose/Units.h"
#include "studio/session/PagePrinter.h"
#include "tests/studio/StudioFixture.h"

namespace {

using studio::Box;
using studio::ComposedPage;
using studio::FitMode;
using studio::LayoutKind;
using studio::PageIntent;
using studiotest::PixelBox;
using studiotest::PrintedPage;

// Which stored quadrant shows at the displayed top-left, top-right,
// bottom-left and bottom-right after a clockwise turn.
std::array<int, 4> QuadrantsAfterTurn(int degrees) {
  switch (degrees) {
    case 90: return {2, 0, 3, 1};
    case 180: return {3, 2, 1, 0};
    case 270: return {1, 3, 0, 2};
    default: return {0, 1, 2, 3};
  }
}

struct PrintCase {
  const char* name;
  bool borderless;
  int width, height, orientation;  // the photograph as stored, its EXIF orientation
  LayoutKind layout;
  int rows, columns;
  FitMode fit;
  bool landscape;
  int turn;  // the clockwise turn the photograph must show with on the page
};

std::ostream& operator<<(std::ostream& out, const PrintCase& c) { return out << c.name; }

class ComposedPrint : public ::testing::TestWithParam<PrintCase> {};

// The printed rectangle of a box of the page (sheet coordinates in the
// page's orientation, page units) on the portrait sheet, in device pixels.
PixelBox OnSheet(const Box& b, const ComposedPage& page, double dpi) {
  Box p = b;
  if (page.document["JKEY_PAGE_LANDSCAPE"].get<bool>()) {
    // Turned a quarter clockwise: the page's left edge lies on the sheet's top.
    p = {page.area.sheetHeight - (b.y + b.height), b.x, b.height, b.width};
  }
  const auto px = [dpi](double units) {
    return static_cast<int>(std::lround(units * dpi / 360.0));
  };
  return {px(p.x), px(p.y), px(p.x + p.width), px(p.y + p.height)};
}

TEST_P(ComposedPrint, PhotographsLandWhereTheIntentSays) {
  const PrintCase& c = GetParam();
  studiotest::StudioWorld world;
  // 10 x 15 cm: plain paper in draft from the cassette, or glossy borderless.
  studio::SettingsRequest request;
  request.paper = 13;
  request.source = 1;
  request.media = c.borderless ? 9 : 3;
  request.quality = c.borderless ? 3 : 2;
  request.borderless = c.borderless;
  const studio::PrinterChoices printer = world.Settings(request);
  ASSERT_EQ(printer.borderless, c.borderless);

  const studio::PhotoInfo photo = world.Photo("pattern", c.width, c.height, c.orientation);
  PageIntent intent;
  intent.layout.kind = c.layout;
  intent.layout.rows = c.rows;
  intent.layout.columns = c.columns;
  intent.layout.gutter = studio::MmToUnits(6);
  intent.landscape = c.landscape;
  const int frames = c.rows * c.columns;
  for (int i = 0; i < frames; ++i) {
    studio::Placement p;
    p.photo = 0;
    p.fit = c.fit;
    intent.placements.push_back(p);
  }
  ComposedPage page;
  std::string error;
  ASSERT_TRUE(studio::ComposePage(intent, {photo}, printer.setup, page, error)) << error;
  const studio::PrintOutcome outcome = studio::PrintPages(
      world.Engine(), {{page.document, page.colorType}}, printer, world.Vex(), 1, world.Work(), {});
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const auto printed = world.Printed();
  ASSERT_EQ(printed.size(), 1u);
  PrintedPage sheet;
  ASSERT_TRUE(studiotest::ReadPrinted(printed[0], sheet));

  const double dpi = sheet.info.resolutionX;
  const int sheetW = static_cast<int>(sheet.info.width);
  const int sheetH = static_cast<int>(sheet.info.height);

  for (const studio::ComposedFrame& f : page.frames) {
    SCOPED_TRACE(::testing::Message() << "frame at " << f.frame.x << "," << f.frame.y);
    const PixelBox want = OnSheet(f.drawn, page, dpi);
    PixelBox found;
    if (c.borderless) {
      // The sheet is covered to its edges: no white at the corners.
      for (const auto& [x, y] :
           {std::pair{0, 0}, {sheetW - 1, 0}, {0, sheetH - 1}, {sheetW - 1, sheetH - 1}}) {
        EXPECT_FALSE(sheet.White(x, y)) << x << "," << y;
      }
      found = {0, 0, sheetW, sheetH};
    } else {
      const PixelBox around{std::max(0, want.left - 12), std::max(0, want.top - 12),
                            std::min(sheetW, want.right + 12), std::min(sheetH, want.bottom + 12)};
      found = studiotest::InkBox(sheet, around);
      // Where the composer said, within the rounding of margins to device
      // pixels (the catalogue holds them in 1/360 inch).
      EXPECT_NEAR(found.left, want.left, 3);
      EXPECT_NEAR(found.top, want.top, 3);
      EXPECT_NEAR(found.right, want.right, 3);
      EXPECT_NEAR(found.bottom, want.bottom, 3);
    }
    // Upright: the quadrants in display order, the sheet turned back for a
    // landscape page.
    int turn = c.turn + (c.landscape ? 90 : 0);
    const auto q = QuadrantsAfterTurn(turn % 360);
    const double at[4][2] = {{0.3, 0.3}, {0.7, 0.3}, {0.3, 0.7}, {0.7, 0.7}};
    for (int k = 0; k < 4; ++k) {
      const int x = found.left + static_cast<int>(found.Width() * at[k][0]);
      const int y = found.top + static_cast<int>(found.Height() * at[k][1]);
      EXPECT_EQ(sheet.QuadrantNear(x, y), q[static_cast<size_t>(k)]) << "display quadrant " << k;
    }
    // The photograph's middle (where its quadrants meet) is the drawn
    // rectangle's middle: crops are centred, borderless overspray too.
    const int row = found.top + found.Height() * 3 / 10;
    const int column = found.left + found.Width() * 3 / 10;
    EXPECT_NEAR(studiotest::QuadrantBoundary(sheet, row, found.left, found.right, true),
                (want.left + want.right) / 2.0, 3);
    EXPECT_NEAR(studiotest::QuadrantBoundary(sheet, column, found.top, found.bottom, false),
                (want.top + want.bottom) / 2.0, 3);
    // Not stretched: the grid's spacing is the same across and down, to
    // within one of the photograph's pixels over its extent.
    const double across = studiotest::GridSpacing(sheet, found, true, 0.3);
    const double down = studiotest::GridSpacing(sheet, found, false, 0.3);
    ASSERT_GT(across, 0);
    ASSERT_GT(down, 0);
    EXPECT_LE(std::fabs(across / down - 1.0) * std::max(c.width, c.height), 1.0)
        << "grid spacing " << across << " across, " << down << " down";
  }
}

INSTANTIATE_TEST_SUITE_P(Intents, ComposedPrint,
                         ::testing::Values(
                             // A landscape photograph fills a portrait page: turned a quarter.
                             PrintCase{"FillTurnsToThePage", false, 600, 400, 0,
                                       LayoutKind::kSingle, 1, 1, FitMode::kFill, false, 90},
                             // Shown whole, letterboxed above and below.
                             PrintCase{"FitLetterboxes", false, 600, 600, 0, LayoutKind::kSingle, 1,
                                       1, FitMode::kFit, false, 0},
                             // EXIF orientation 6: stored landscape, upright portrait.
                             PrintCase{"ExifOrientationSix", false, 600, 400, 6,
                                       LayoutKind::kSingle, 1, 1, FitMode::kFill, false, 90},
                             PrintCase{"ExifOrientationThree", false, 400, 600, 3,
                                       LayoutKind::kSingle, 1, 1, FitMode::kFill, false, 180},
                             // Two portrait frames side by side on a landscape page.
                             PrintCase{"GridOnLandscapePage", false, 600, 400, 0, LayoutKind::kGrid,
                                       1, 2, FitMode::kFill, true, 90},
                             PrintCase{"BorderlessFill", true, 400, 600, 0, LayoutKind::kSingle, 1,
                                       1, FitMode::kFill, false, 0}),
                         [](const ::testing::TestParamInfo<PrintCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
