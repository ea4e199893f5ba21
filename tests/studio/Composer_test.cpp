// The composer's geometry and refusals, without an engine: where frames go,
// how a photograph is turned and trimmed in its frame, and the intents it
// refuses with a message that says why.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/JsonKeys.h"
#include "studio/compose/IntentJson.h"
#include "studio/compose/PageComposer.h"
#include "studio/compose/Units.h"

namespace {

using namespace studio;

// 10 x 15 cm with 3 mm margins (the catalogue's numbers at 360 per inch).
PaperSetup Paper(bool borderless = false) {
  // 1440 x 2160 units at 360 per inch is 4 x 6 inches. The 43-unit side margins are about 3 mm,
  // and the 198-unit bottom is about 14 mm.
  PaperSetup p;
  p.width = 1440;
  p.height = 2160;
  const double m = borderless ? 0 : 43;
  p.marginLeft = p.marginTop = p.marginRight = m;
  p.marginBottom = borderless ? 0 : 198;
  p.borderless = borderless;
  // Every colour mode is offered; single modes are switched off by name in the tests that need it.
  p.modes = {true, true, true, true, true, true};
  p.mediaProfilePath = "/profiles/glossy.icc";
  p.printerName = "Studio Printer";
  p.mediaName = "Plain Paper";
  return p;
}

// The raw size is a quarter of the full size, so a 3000-pixel width gives the 750 checked in the
// document test.
PhotoInfo Photo(int width, int height, int orientation = 1) {
  PhotoInfo p;
  p.name = "photo.jpg";
  p.fullWidth = width;
  p.fullHeight = height;
  p.rawWidth = width / 4;
  p.rawHeight = height / 4;
  p.orientation = orientation;
  return p;
}

Placement At(int photo, FitMode fit = FitMode::kFill) {
  Placement p;
  p.photo = photo;
  p.fit = fit;
  return p;
}

// wantTurn is the expected total clockwise rotation. wantTrim is the expected pixels cut from each
// side of the turned photograph.
struct PlaceCase {
  const char* name;
  int width, height, orientation;
  Box frame;
  FitMode fit;
  Crop crop;
  int rotation;
  bool autoRotate;
  int wantTurn;
  Trim wantTrim;
};

class Placing : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placing, TurnTrimAndDrawnRectangle) {
  const PlaceCase& c = GetParam();
  Placement p;
  p.fit = c.fit;
  p.crop = c.crop;
  p.rotation = c.rotation;
  p.autoRotate = c.autoRotate;
  PlacedPhoto placed;
  std::string error;
  ASSERT_TRUE(PlacePhoto(c.frame, Photo(c.width, c.height, c.orientation), p, placed, error))
      << error;
  EXPECT_EQ(placed.rotation, c.wantTurn);
  EXPECT_EQ(placed.trim.left, c.wantTrim.left);
  EXPECT_EQ(placed.trim.top, c.wantTrim.top);
  EXPECT_EQ(placed.trim.right, c.wantTrim.right);
  EXPECT_EQ(placed.trim.bottom, c.wantTrim.bottom);
  // The drawn rectangle has the trimmed window's aspect exactly, lies in
  // the frame, is centred, and touches two opposite edges of it.
  const bool turned = placed.rotation % 180 == 90;
  // The size of the turned photograph minus its trims. In AutoRotate, 3000 x 2000 turns to 2000 x
  // 3000, which already matches the 2:3 frame, so nothing is trimmed.
  const double w = (turned ? c.height : c.width) - placed.trim.left - placed.trim.right;
  const double h = (turned ? c.width : c.height) - placed.trim.top - placed.trim.bottom;
  EXPECT_NEAR(placed.drawn.width / placed.drawn.height, w / h, 1e-9);
  EXPECT_GE(placed.drawn.x, c.frame.x - 1e-9);
  EXPECT_GE(placed.drawn.y, c.frame.y - 1e-9);
  EXPECT_LE(placed.drawn.Right(), c.frame.Right() + 1e-9);
  EXPECT_LE(placed.drawn.Bottom(), c.frame.Bottom() + 1e-9);
  EXPECT_NEAR(placed.drawn.x + placed.drawn.width / 2, c.frame.x + c.frame.width / 2, 1e-9);
  EXPECT_NEAR(placed.drawn.y + placed.drawn.height / 2, c.frame.y + c.frame.height / 2, 1e-9);
  // Fill and fit both scale until one pair of edges meets the frame, so either the width or the
  // height must equal the frame's.
  EXPECT_TRUE(std::fabs(placed.drawn.width - c.frame.width) < 1e-9 ||
              std::fabs(placed.drawn.height - c.frame.height) < 1e-9);
}

// kSquare is offset from the origin to show that centring is measured in frame coordinates.
const Box kSquare{10, 20, 600, 600};
const Box kPortrait{0, 0, 400, 600};
const Box kLandscape{0, 0, 900, 300};

// NoAutoRotate keeps 3000 x 2000 unturned in a 2:3 frame. The kept width is 2000 x 2 / 3, or 1333
// pixels. The 1667 trimmed pixels split 834 left and 833 right, so the odd pixel goes to the left.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placing,
    ::testing::Values(
        // 3:2 into a square: fill trims the sides evenly, fit trims nothing.
        PlaceCase{
            "FillSquare", 3000, 2000, 1, kSquare, FitMode::kFill, {}, 0, true, 0, {500, 0, 500, 0}},
        PlaceCase{"FitSquare", 3000, 2000, 1, kSquare, FitMode::kFit, {}, 0, true, 0, {0, 0, 0, 0}},
        // Into a portrait frame it turns a quarter first, then trims 2000 x 3000 to 2:3.
        PlaceCase{
            "AutoRotate", 3000, 2000, 1, kPortrait, FitMode::kFill, {}, 0, true, 90, {0, 0, 0, 0}},
        PlaceCase{"NoAutoRotate",
                  3000,
                  2000,
                  1,
                  kPortrait,
                  FitMode::kFill,
                  {},
                  0,
                  false,
                  0,
                  {834, 0, 833, 0}},
        // EXIF orientations: 6 turns 90, 3 turns 180, 8 turns 270; the
        // person's turn adds to it.
        PlaceCase{"Orientation6",
                  3000,
                  2000,
                  6,
                  kPortrait,
                  FitMode::kFit,
                  {},
                  0,
                  false,
                  90,
                  {0, 0, 0, 0}},
        PlaceCase{"Orientation3",
                  3000,
                  2000,
                  3,
                  kLandscape,
                  FitMode::kFit,
                  {},
                  0,
                  true,
                  180,
                  {0, 0, 0, 0}},
        PlaceCase{"Orientation8PlusTurn",
                  3000,
                  2000,
                  8,
                  kLandscape,
                  FitMode::kFit,
                  {},
                  180,
                  false,
                  90,
                  {0, 0, 0, 0}},
        // Zoom 2 halves the window; pan -1 and 1 put it against an edge.
        PlaceCase{"ZoomCentred",
                  3000,
                  2000,
                  1,
                  kLandscape,
                  FitMode::kFill,
                  {2, 0, 0},
                  0,
                  true,
                  0,
                  {750, 750, 750, 750}},
        PlaceCase{"ZoomPanTopLeft",
                  3000,
                  2000,
                  1,
                  kLandscape,
                  FitMode::kFill,
                  {2, -1, -1},
                  0,
                  true,
                  0,
                  {0, 0, 1500, 1500}},
        PlaceCase{"ZoomPanRight",
                  3000,
                  2000,
                  1,
                  kLandscape,
                  FitMode::kFill,
                  {2, 1, 0},
                  0,
                  true,
                  0,
                  {1500, 750, 0, 750}},
        // A 41 x 73 photograph: the window is whole pixels, the drawn
        // rectangle follows its aspect rather than stretch it to the frame.
        PlaceCase{"TinyPhotoIsNotStretched",
                  41,
                  73,
                  1,
                  Box{0, 0, 1000, 1001},
                  FitMode::kFill,
                  {},
                  0,
                  false,
                  0,
                  {0, 16, 0, 16}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// Orientation 5 is placed with a 90-degree turn, and the page carries exactly one note that
// mentions "mirrored".
TEST(Placing, MirroredOrientationTurnsUprightAndSaysSo) {
  PageIntent intent;
  intent.placements = {At(0)};
  ComposedPage page;
  std::string error;
  ASSERT_TRUE(ComposePage(intent, {Photo(3000, 2000, 5)}, Paper(), page, error)) << error;
  EXPECT_EQ(page.frames[0].placed.rotation, 90);
  ASSERT_EQ(page.notes.size(), 1u);
  EXPECT_NE(page.notes[0].find("mirrored"), std::string::npos);
}

// Refused: a zoom below 1, a pan outside -1..1 on either axis, and a rotation that isn't a right
// angle. Each error names what is wrong.
TEST(Placing, RefusesImpossibleCrops) {
  const struct {
    Crop crop;
    int rotation;
    const char* says;
  } cases[] = {{{0.5, 0, 0}, 0, "zoom"},
               {{1, 1.5, 0}, 0, "pan"},
               {{1, 0, -2}, 0, "pan"},
               {{1, 0, 0}, 45, "multiple of 90"}};
  for (const auto& c : cases) {
    Placement p;
    p.crop = c.crop;
    p.rotation = c.rotation;
    PlacedPhoto placed;
    std::string error;
    EXPECT_FALSE(PlacePhoto(kSquare, Photo(3000, 2000), p, placed, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// With a margin of 15 on each side and a gutter of 30 between cells, three columns share the width
// minus 30 and minus 60. Two rows share the height minus 30 and minus 30. Frames run row by row,
// so frames[3] starts the second row.
TEST(FrameLayout, GridFillsThePrintableAreaWithGutters) {
  Layout grid;
  grid.kind = LayoutKind::kGrid;
  grid.rows = 2;
  grid.columns = 3;
  grid.gutter = 30;
  grid.margin = 15;
  const PageArea area = PageAreaOf(Paper(), false);
  std::vector<Box> frames;
  std::string error;
  ASSERT_TRUE(LayoutFrames(grid, area, frames, error)) << error;
  ASSERT_EQ(frames.size(), 6u);
  const double w = (area.width - 30 - 60) / 3;
  const double h = (area.height - 30 - 30) / 2;
  EXPECT_DOUBLE_EQ(frames[0].x, 15);
  EXPECT_DOUBLE_EQ(frames[0].width, w);
  EXPECT_DOUBLE_EQ(frames[1].x, 15 + w + 30);
  EXPECT_DOUBLE_EQ(frames[5].Right(), area.width - 15);
  EXPECT_DOUBLE_EQ(frames[5].Bottom(), area.height - 15);
  EXPECT_DOUBLE_EQ(frames[3].y, 15 + h + 30);
}

// The column count is fixed, and rows are added while 4:3 cells still fit. The last row reaches
// the bottom of the area exactly.
TEST(FrameLayout, ContactSheetFitsLandscapeCellsDownThePage) {
  Layout contact;
  contact.kind = LayoutKind::kContactSheet;
  contact.columns = 4;
  contact.gutter = MmToUnits(4);
  const PageArea area = PageAreaOf(Paper(), false);
  std::vector<Box> frames;
  std::string error;
  ASSERT_TRUE(LayoutFrames(contact, area, frames, error)) << error;
  // Seven rows of four cells of about 4:3 on a 10 x 15 cm page.
  ASSERT_EQ(frames.size(), 28u);
  EXPECT_NEAR(frames[0].width / frames[0].height, 4.0 / 3.0, 0.1);
  EXPECT_NEAR(frames[27].Bottom(), area.height, 1e-6);
}

TEST(FrameLayout, LandscapePageTakesTheTurnedMargins) {
  // The engine turns a landscape page clockwise onto the sheet: its left
  // edge lies on the sheet's top, its top on the sheet's right.
  PaperSetup paper = Paper();
  paper.marginLeft = 10;
  paper.marginTop = 20;
  paper.marginRight = 30;
  paper.marginBottom = 40;
  // Turned margins: left = top 20, top = right 30. The width loses left 20 + bottom 40, and the
  // height loses top 30 + left 10.
  const PageArea area = PageAreaOf(paper, true);
  EXPECT_EQ(area.sheetWidth, 2160);
  EXPECT_EQ(area.sheetHeight, 1440);
  EXPECT_EQ(area.left, 20);
  EXPECT_EQ(area.top, 30);
  EXPECT_EQ(area.width, 2160 - 60);
  EXPECT_EQ(area.height, 1440 - 40);
}

// The gutter of 1400 is wider than the 1354-unit printable width. Frame 2 ends at 2100 on the
// sheet, past the printable bottom at 2160 - 198 = 1962. The overrun is 138 units, or 9.7 mm, as
// the message says.
TEST(FrameLayout, RefusesWhatCannotBePrinted) {
  const PageArea bordered = PageAreaOf(Paper(), false);
  const PageArea borderless = PageAreaOf(Paper(true), false);
  Layout crowded;
  crowded.kind = LayoutKind::kGrid;
  crowded.rows = 2;
  crowded.columns = 2;
  crowded.gutter = 1400;
  Layout intoMargin;
  intoMargin.kind = LayoutKind::kFree;
  intoMargin.frames = {{100, 100, 500, 500}, {100, 1800, 500, 300}};
  Layout offSheet;
  offSheet.kind = LayoutKind::kFree;
  offSheet.frames = {{1500, 0, 100, 100}};
  Layout bleeding;
  bleeding.kind = LayoutKind::kFree;
  bleeding.frames = {{-50, -50, 800, 800}};
  const struct {
    const Layout& layout;
    const PageArea& area;
    const char* says;  // empty: accepted
  } cases[] = {
      {crowded, bordered, "leave no room"},
      {intoMargin, bordered, "frame 2 reaches 9.7 mm into the unprintable margin at the bottom"},
      {bleeding, bordered, "margin at the left"},
      {bleeding, borderless, ""},
      {offSheet, borderless, "entirely outside the sheet"}};
  for (const auto& c : cases) {
    std::vector<Box> frames;
    std::string error;
    const bool ok = LayoutFrames(c.layout, c.area, frames, error);
    // An empty expected message means the layout must be accepted.
    EXPECT_EQ(ok, *c.says == '\0') << error;
    if (!ok) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
}

// The document reports the printable area as its paper size: 1440 - 86 by 2160 - 241. The bottom
// margin in the paper info is 0. A gamma that was never set reads 180. The raw width is a quarter
// of 3000.
TEST(PageDocument, DescribesThePrintableAreaAndEveryPhotograph) {
  PageIntent intent;
  intent.layout.kind = LayoutKind::kGrid;
  intent.layout.rows = 1;
  intent.layout.columns = 2;
  intent.color = ColorMode::kToned;
  intent.toning.circleX = 20;
  intent.frameLines = true;
  intent.frameLineThickness = 7.2;
  intent.placements = {At(0), At(1, FitMode::kFit)};
  PhotoInfo a = Photo(3000, 2000);
  a.source = "/photos/a.jpg";
  a.rawPath = "/work/a/color.raw";
  a.exifPath = "/work/a/exif.json";
  ComposedPage page;
  std::string error;
  ASSERT_TRUE(ComposePage(intent, {a, Photo(2000, 2000)}, Paper(), page, error)) << error;
  const nlohmann::json& d = page.document;
  EXPECT_EQ(d[JKEY_PAGE_LAYOUT_TYPE], 0);
  EXPECT_EQ(d[JKEY_PAGE_COLOR_TYPE], 2);
  EXPECT_EQ(d[JKEY_PAGE_PAPER_WIDTH], 1440 - 86);
  EXPECT_EQ(d[JKEY_PAGE_PAPER_HEIGHT], 2160 - 43 - 198);
  EXPECT_EQ(d[JKEY_PRINTER_PAPERINFO][JKEY_PRINTER_PAPER_MARGIN_BOTTOM], 0);
  EXPECT_EQ(d[JKEY_PAGE_FRAME_LINE_THICKNESS], 7);
  EXPECT_EQ(d[JKEY_TONR_VALUE][JKEY_TONR_CIRCLE_X], 20);
  EXPECT_EQ(d[JKEY_TONR_VALUE][JKEY_TONR_GAMMA], 180);
  ASSERT_EQ(d[JKEY_PAGE_IMAGE_LAYOUT_LIST].size(), 2u);
  const nlohmann::json& first = d[JKEY_PAGE_IMAGE_LAYOUT_LIST][0];
  EXPECT_EQ(first[JKEY_IMAGE_IMAGE][JKEY_ORIGINAL_IMAGE_PATH], "/photos/a.jpg");
  EXPECT_EQ(first[JKEY_IMAGE_IMAGE][JKEY_RAW_IMAGE_WIDTH], 750);
  EXPECT_EQ(first[JKEY_IMAGE_ROTATION], 90);  // a landscape photograph in a portrait frame
  EXPECT_EQ(d[JKEY_PAGE_IMAGE_LAYOUT_LIST][1][JKEY_IMAGE_FITTING_TYPE], 1);
  // Frames are reported on the sheet, the document's locations on the page.
  EXPECT_DOUBLE_EQ(page.frames[0].frame.x, 43);
  EXPECT_NEAR(first[JKEY_IMAGE_LOCATION_X].get<double>(), 0, 0.5);
}

// Toned and plain colour are refused when switched off, and grey still composes. Colour with
// printer management missing falls back to matching against the media's profile. A toning gamma of
// 150 is refused with a message about the tone type.
TEST(PageDocument, RefusesColourModesThePaperDoesNotOffer) {
  PaperSetup paper = Paper();
  paper.modes.toned = false;
  paper.modes.color = false;
  paper.modes.managed = false;
  PageIntent intent;
  ComposedPage page;
  std::string error;
  intent.color = ColorMode::kToned;
  EXPECT_FALSE(ComposePage(intent, {}, paper, page, error));
  EXPECT_EQ(error, "the colour mode 'toned' is not offered for 'Plain Paper' on 'Studio Printer'");
  intent.color = ColorMode::kGray;
  EXPECT_TRUE(ComposePage(intent, {}, paper, page, error)) << error;
  intent.color = ColorMode::kColor;
  EXPECT_FALSE(ComposePage(intent, {}, paper, page, error));
  // Printer-managed colour missing: matched to the media's profile instead.
  paper.modes.managed = true;
  ASSERT_TRUE(ComposePage(intent, {}, paper, page, error)) << error;
  EXPECT_EQ(page.colorType, 3);
  EXPECT_EQ(page.document[JKEY_CM_OUT_PROFILE_PATH], "/profiles/glossy.icc");
  intent.color = ColorMode::kToned;
  intent.toning.gamma = 150;
  paper.modes.toned = true;
  EXPECT_FALSE(ComposePage(intent, {}, paper, page, error));
  EXPECT_NE(error.find("tone type"), std::string::npos) << error;
}

// Five photographs at four per page give two pages of 4 and 1. The template's photo -1 is replaced
// by the indices in order, and each copy keeps the template's fit.
TEST(PageDocument, PhotographsFillPagesInOrder) {
  PageIntent grid;
  grid.layout.kind = LayoutKind::kGrid;
  grid.layout.rows = 2;
  grid.layout.columns = 2;
  grid.placements = {At(-1, FitMode::kFit)};
  std::vector<PageIntent> pages;
  std::string error;
  ASSERT_TRUE(PagesForPhotos(grid, 5, Paper(), pages, error)) << error;
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].placements.size(), 4u);
  ASSERT_EQ(pages[1].placements.size(), 1u);
  EXPECT_EQ(pages[1].placements[0].photo, 4);
  EXPECT_EQ(pages[1].placements[0].fit, FitMode::kFit);
}

// Roll limits are given in millimetres and converted to units. Refusals quote both sizes in
// millimetres with one decimal.
TEST(UserPaper, RefusesSizesBeyondTheRoll) {
  PaperSetup roll = Paper();
  roll.roll = true;
  roll.userMinWidth = MmToUnits(203.2);
  roll.userMaxWidth = MmToUnits(1117.6);
  roll.userMinHeight = MmToUnits(127);
  roll.userMaxHeight = MmToUnits(18000);
  std::string error;
  EXPECT_TRUE(CheckUserPaper(MmToUnits(600), MmToUnits(2000), roll, error)) << error;
  EXPECT_FALSE(CheckUserPaper(MmToUnits(1300), MmToUnits(900), roll, error));
  EXPECT_EQ(error,
            "the page needs 1300.0 mm x 900.0 mm of paper but this roll takes at most "
            "1117.6 mm x 18000.0 mm");
  EXPECT_FALSE(CheckUserPaper(MmToUnits(100), MmToUnits(900), roll, error));
  EXPECT_NE(error.find("smaller"), std::string::npos);
  // Plain Paper() sets no user size limits, so any user-defined size is refused.
  EXPECT_FALSE(CheckUserPaper(MmToUnits(100), MmToUnits(100), Paper(), error));
  EXPECT_EQ(error, "this printer and paper source take no user-defined paper size");
}

TEST(IntentJson, ReadsAPageAndRefusesMistakesByName) {
  // Only "p1" is known (index 0); any other id maps to -1, which the parser reports as unknown.
  const PhotoLookup lookup = [](const std::string& id) { return id == "p1" ? 0 : -1; };
  PageIntent intent;
  std::string error;
  const auto good = nlohmann::json::parse(R"({
      "layout": {"kind": "grid", "rows": 2, "columns": 3, "gutterMm": 2.54},
      "landscape": true,
      "color": {"mode": "toned", "toning": {"circleX": -20, "gamma": 200}},
      "frameLines": {"thicknessMm": 1, "color": "#102030"},
      "placements": [{"photo": "p1", "fit": "fit", "zoom": 2, "panX": -0.5, "rotation": -90},
                     null]})");
  // gutterMm 2.54 is a tenth of an inch, or 36 units. A null placement becomes an empty frame
  // (photo -1), and a rotation of -90 is kept as given.
  ASSERT_TRUE(ParsePageIntent(good, lookup, intent, error)) << error;
  EXPECT_EQ(intent.layout.kind, LayoutKind::kGrid);
  EXPECT_EQ(intent.layout.columns, 3);
  EXPECT_DOUBLE_EQ(intent.layout.gutter, 36);
  EXPECT_TRUE(intent.landscape);
  EXPECT_EQ(intent.color, ColorMode::kToned);
  EXPECT_EQ(intent.toning.circleX, -20);
  EXPECT_EQ(intent.toning.gamma, 200);
  EXPECT_EQ(intent.frameLineColor, 0x102030u);
  ASSERT_EQ(intent.placements.size(), 2u);
  EXPECT_EQ(intent.placements[0].photo, 0);
  EXPECT_EQ(intent.placements[0].fit, FitMode::kFit);
  EXPECT_EQ(intent.placements[0].rotation, -90);
  EXPECT_EQ(intent.placements[1].photo, -1);

  const struct {
    const char* json;
    const char* says;
  } bad[] = {
      {R"([])", "the page must be a JSON object"},
      {R"({"layuot": {}})", "unknown member layuot"},
      {R"({"layout": {"kind": "grid", "rows": 0}})", "layout.rows must be an integer from 1 to 50"},
      {R"({"layout": {"kind": "grid", "rows": 2.5}})", "layout.rows must be an integer"},
      {R"({"layout": {"kind": "mosaic"}})", "layout.kind must be single, grid, contact or free"},
      {R"({"layout": {"kind": "free"}})", "layout.frames must be a list"},
      {R"({"layout": {"kind": "free", "frames": [{"xMm": 1, "yMm": 1, "widthMm": "5"}]}})",
       "layout.frames[0].widthMm must be a number"},
      {R"({"color": {"mode": "sepia"}})", "color.mode must be"},
      {R"({"color": {"toning": {"circleX": 80}}})",
       "color.toning.circleX must be an integer from -75 to 75"},
      {R"({"frameLines": {"color": "black"}})",
       "frameLines.color must be a colour written #rrggbb"},
      {R"({"placements": [{"photo": "p9"}]})",
       "placements[0].photo names an unknown photograph 'p9'"},
      {R"({"placements": [{"photo": "p1", "zoom": 0}]})",
       "placements[0].zoom must be a number from 1 to 20"},
      {R"({"placements": [{"photo": "p1", "rotation": 45}]})",
       "placements[0].rotation must be a multiple of 90"},
      {R"({"placements": [{"photo": "/etc/passwd"}]})", "unknown photograph"},
      {R"({"landscape": "yes"})", "landscape must be true or false"},
  };
  // Each bad page must be refused, with an error containing the expected text as a substring.
  for (const auto& c : bad) {
    EXPECT_FALSE(ParsePageIntent(nlohmann::json::parse(c.json), lookup, intent, error)) << c.json;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " -> " << error;
  }
}

}  // namespace
