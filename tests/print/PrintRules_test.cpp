// The print job's rules, case by case: layout units to device pixels, the
// print depth read from EXIF values, the driver colour mode and the value
// handed to the driver, the visible part of a strip, the landscape turn of
// the page rectangle and the user-paper check.
#include "engine/print/PrintRules.h"

#include <gtest/gtest.h>

#include "engine/core/JsonKeys.h"
#include "engine/print/PrintProcessing.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(PrintRules, LayoutUnitsToDevicePixels) {
  struct Case {
    double v;
    int dpi;
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{{100, 720, 200},  // 1/360 inch at 720 dpi: twice
                                         {100, 360, 100},
                                         {1, 1440, 4},
                                         {0.25, 720, 1},  // 0.5 rounds up
                                         {0.24, 720, 0},
                                         {-0.25, 720, 0},  // floor(-0.5 + 0.5)
                                         {-1, 720, -2},
                                         {5953.0 * 360 / 720, 720, 5953}}) {
    EXPECT_EQ(printrules::LayoutToDevice(c.v, c.dpi), c.expected) << c.v << " at " << c.dpi;
  }
}

TEST(PrintRules, BorderlessPaperIsCentredOnTheSheet) {
  struct Case {
    CVPI::Rect paper, sheet;
    int32_t x, y;
  };
  for (const Case& c :
       std::vector<Case>{// Anchored at the sheet's corner, 140 and 190 pixels larger:
                         // moved back by half of each.
                         {{0, 0, 3020, 4510}, {0, 0, 2880, 4320}, -70, -95},
                         // Already centred: no shift.
                         {{-71, -91, 2951, 4411}, {0, 0, 2880, 4320}, 0, 0},
                         // An odd difference: the half pixel goes away from the corner.
                         {{0, 0, 11, 10}, {0, 0, 10, 10}, -1, 0},
                         {{-1, 0, 10, 10}, {0, 0, 10, 10}, 1, 0},
                         // The sheet given from a drawing origin inside it.
                         {{71, 91, 3091, 4601}, {71, 91, 2951, 4411}, -70, -95}}) {
    const printrules::DeviceShift s = printrules::CentreOnSheet(c.paper, c.sheet);
    EXPECT_EQ(s.x, c.x) << c.paper.left << "," << c.paper.right;
    EXPECT_EQ(s.y, c.y) << c.paper.top << "," << c.paper.bottom;
  }
}

TEST(PrintRules, SixteenBitsFromExifTextOrNumber) {
  struct Case {
    const char* json;
    bool sixteen;
  };
  for (const Case& c : std::vector<Case>{{R"({"JKEY_EXIF_BITS_PER_COLOR":"16"})", true},
                                         {R"({"JKEY_EXIF_BITS_PER_COLOR":16})", true},
                                         {R"({"JKEY_EXIF_BITS_PER_COLOR":"8"})", false},
                                         {R"({"JKEY_EXIF_BITS_PER_COLOR":"16 bits"})", false},
                                         {R"({"JKEY_EXIF_BITS_PER_COLOR":"160"})", false},
                                         {R"({})", false}}) {
    JsonParameter exif;
    ASSERT_EQ(exif.Parse(c.json), 0);
    EXPECT_EQ(printrules::ExifSays16Bits(exif), c.sixteen) << c.json;
  }
}

TEST(PrintRules, PageDepthIsSixteenWhenAnyPhotographIs) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("a.json"), R"({"JKEY_EXIF_BITS_PER_COLOR":"8"})");
  testsupport::WriteFile(dir.file("b.json"), R"({"JKEY_EXIF_BITS_PER_COLOR":"16"})");
  const auto page = [&](const std::vector<std::string>& exifs) {
    std::string list;
    for (const std::string& e : exifs) {
      if (!list.empty()) list += ",";
      list += R"({"JKEY_IMAGE_IMAGE":{"JKEY_EXIF_JSON_PATH":")" + dir.file(e) + R"("}})";
    }
    JsonParameter doc;
    doc.Parse(R"({"JKEY_PAGE_IMAGE_LAYOUT_LIST":[)" + list + "]}");
    return PrintProcessing::PageBitDepth(doc);
  };
  EXPECT_EQ(page({"a.json", "b.json"}), 16);  // a 16-bit TIFF beside a JPEG
  EXPECT_EQ(page({"a.json"}), 8);
  EXPECT_EQ(page({"missing.json", "a.json"}), 8);
  EXPECT_EQ(page({}), 8);
}

TEST(PrintRules, DriverColorModePerColorTypeAndProfile) {
  struct Case {
    int colorType, directIntent, d;
    bool adobe;
    int before, expected;
  };
  for (const Case& c : std::vector<Case>{
           {0, 1, 1, true, 0, 0},
           {0, 2, 0, false, 0, 1},
           {0, 3, 0, false, 0, 4},
           {0, 0, 1, true, 0, 1},  // Adobe RGB photograph on an Adobe RGB printer
           {0, 0, 3, true, 0, 1},
           {0, 0, 1, false, 0, 0},
           {0, 0, 0, true, 1, 1},  // an sRGB photograph after an Adobe RGB one stays in mode 1
           {0, 0, 0, true, 0, 0},
           {4, 0, 0, false, 0, 1},
           {5, 0, 0, false, 0, 1},
           {2, 0, 0, false, 0, 2},
           {3, 0, 0, false, 0, 3},
           {1, 0, 0, false, 0, 4}}) {
    EXPECT_EQ(printrules::DriverColorMode(*PageColorTypeFromNumber(c.colorType), c.directIntent,
                                          c.d, c.adobe, c.before),
              c.expected)
        << "type " << c.colorType << " intent " << c.directIntent << " d " << c.d;
  }
  struct Value {
    int mode, colorType;
    bool o5, o6, o9;
    int expected;
  };
  for (const Value& v : std::vector<Value>{{2, 2, true, true, true, printrules::kNothingToSet},
                                           {0, 0, true, false, false, 5},
                                           {0, 0, false, false, false, 1},
                                           {3, 3, true, true, true, 2},
                                           {1, 0, true, true, true, 7},
                                           {4, 1, true, true, true, 1},
                                           {1, 4, true, true, true, 9},
                                           {1, 5, true, true, false, 6},
                                           {1, 4, true, false, false, 5},
                                           {1, 5, false, false, false, printrules::kUnavailable}}) {
    EXPECT_EQ(printrules::DriverColorValue(v.mode, *PageColorTypeFromNumber(v.colorType), v.o5,
                                           v.o6, v.o9),
              v.expected)
        << "mode " << v.mode << " type " << v.colorType;
  }
}

TEST(PrintRules, VisiblePartOfAStrip) {
  struct Case {
    CVPI::Rect d;
    int w, h, pageW, pageH;
    bool draws;
    CVPI::Rect v, s;
  };
  for (const Case& c : std::vector<Case>{
           // Wholly on the page: all of it.
           {{10, 20, 110, 70}, 200, 100, 1000, 1000, true, {10, 20, 110, 70}, {0, 0, 200, 100}},
           // Cut by the right and bottom page edges: half of the strip.
           {{900, 950, 1100, 1050},
            400,
            200,
            1000,
            1000,
            true,
            {900, 950, 1000, 1000},
            {0, 0, 200, 100}},
           // Beyond the left and top edges (borderless bleed).
           {{-50, -10, 150, 30}, 100, 40, 1000, 1000, true, {0, 0, 150, 30}, {25, 10, 100, 40}},
           // Enlarged strip: rounding of the source edges.
           {{0, 0, 30, 30}, 7, 7, 10, 10, true, {0, 0, 10, 10}, {0, 0, 2, 2}},
           // Nothing left on the page.
           {{1000, 0, 1200, 10}, 10, 10, 1000, 1000, false, {}, {}},
           {{5, 5, 5, 9}, 10, 10, 1000, 1000, false, {}, {}}}) {
    CVPI::Rect v, s;
    ASSERT_EQ(printrules::VisiblePart(c.d, c.w, c.h, c.pageW, c.pageH, v, s), c.draws);
    if (!c.draws) continue;
    EXPECT_EQ(std::vector<int>({v.left, v.top, v.right, v.bottom}),
              std::vector<int>({c.v.left, c.v.top, c.v.right, c.v.bottom}));
    EXPECT_EQ(std::vector<int>({s.left, s.top, s.right, s.bottom}),
              std::vector<int>({c.s.left, c.s.top, c.s.right, c.s.bottom}));
  }
}

TEST(PrintRules, LandscapeTurnAndUserPaper) {
  const CVPI::GLRect turned = printrules::TurnPageRect(CVPI::GLRect(0, 0, 1000, 700));
  EXPECT_EQ(turned, CVPI::GLRect(150, -150, 850, 850));
  EXPECT_EQ(printrules::TurnPageRect(CVPI::GLRect(0, 0, 1001, 700)),
            CVPI::GLRect(150, -150, 850, 851));

  EXPECT_TRUE(printrules::UserPaperDiffers(2000, 2999, 2000, 3000, false));
  EXPECT_FALSE(
      printrules::UserPaperDiffers(2000, 3000.7, 2000, 3000, false));  // compared as integers
  EXPECT_FALSE(
      printrules::UserPaperDiffers(3000, 2000, 2000, 3000, true));  // exchanged when landscape
  EXPECT_TRUE(printrules::UserPaperDiffers(2000, 3000, 2000, 3000, true));

  EXPECT_DOUBLE_EQ(printrules::PrintScale(2000, 4000, 3000, false), 0.5);
  EXPECT_DOUBLE_EQ(printrules::PrintScale(2000, 4000, 3000, true), 2000.0 / 3000);
  EXPECT_EQ(printrules::PrintScale(2000, 0, 0, false), 0.0);
}

}  // namespace
