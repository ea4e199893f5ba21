// Page readers, strip geometry and the thumbnail size rule.
#include <gtest/gtest.h>

#include "engine/core/JsonKeys.h"
#include "engine/layout/Geometry.h"
#include "engine/layout/PageInfoGetter.h"
#include "engine/layout/StripGeometry.h"
#include "tests/layout/PageFixtures.h"

namespace {

// Shorthand used by the tests below; every call builds a new document from the current state of
// the Page.
JsonParameter Doc(const pagetest::Page& p) { return pagetest::PageDocument(p); }

TEST(PageReader, LandscapeExchangesPrinterMarginsAndKeepsPageMargins) {
  pagetest::Page p;
  p.landscape = true;
  p.printerMargins[0] = 10;
  p.printerMargins[1] = 20;
  p.printerMargins[2] = 30;
  p.printerMargins[3] = 40;
  p.pageMargins[0] = 1;
  p.pageMargins[1] = 2;
  p.pageMargins[2] = 3;
  p.pageMargins[3] = 4;
  PageInfo page(0, PageColorType::kEnhancedFirst);
  // ReadPage returns 0 on success and -1 on failure, throughout these tests.
  ASSERT_EQ(StandardPageInfoGetter(0).ReadPage(Doc(p), &page), 0);
  EXPECT_EQ(page.printerMargins, (CVPI::GLRect{20, 10, 40, 30}));
  // Page margins 1, 2, 3, 4 survive the landscape read unchanged.
  EXPECT_EQ(page.pageMargins, (CVPI::GLRect{1, 2, 3, 4}));
  // The same Page is reused; Doc makes a new document from it.
  p.landscape = false;
  PageInfo portrait(0, PageColorType::kEnhancedFirst);
  ASSERT_EQ(StandardPageInfoGetter(0).ReadPage(Doc(p), &portrait), 0);
  EXPECT_EQ(portrait.printerMargins, (CVPI::GLRect{10, 20, 30, 40}));
}

// Trimming keys are as seen on the page; the model keeps them in the
// photograph's own orientation for a clockwise turn. (The same rule gives
// the strips' source rectangles below.)
TEST(PageReader, TrimmingFollowsTheClockwiseTurn) {
  // The expected stored trimming for each rotation. For example, at 90 the page's top (2) becomes
  // the stored left and the page's left (1) becomes the stored bottom.
  struct Case {
    int rotation;
    CVPI::Rect stored;
  };
  // Page keys: left 1, top 2, right 3, bottom 4.
  for (const Case& c : {Case{0, {1, 2, 3, 4}}, Case{90, {2, 3, 4, 1}}, Case{180, {3, 4, 1, 2}},
                        Case{270, {4, 1, 2, 3}}, Case{-90, {4, 1, 2, 3}}, Case{45, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.rotation);
    pagetest::Page p;
    pagetest::Placement i;
    i.x = 5;
    i.y = 6;
    i.w = 7;
    i.h = 8;
    i.rotation = c.rotation;
    i.trimLeft = 1;
    i.trimTop = 2;
    i.trimRight = 3;
    i.trimBottom = 4;
    p.images = {i};
    PageInfo page(0, PageColorType::kEnhancedFirst);
    ASSERT_EQ(StandardPageInfoGetter(0).ReadPage(Doc(p), &page), 0);
    ASSERT_EQ(page.images.size(), 1u);
    EXPECT_EQ(page.images[0].trimming, c.stored);
    // The location is independent of rotation: width and height are added to x and y.
    EXPECT_EQ(page.images[0].location, (CVPI::GLRect{5, 6, 12, 14}));
    // And back to the page's view.
    if (c.rotation != 45) {
      // DisplayTrimming inverts the stored rectangle. The 45-degree case is skipped because its
      // stored zeros cannot give back the page values.
      EXPECT_EQ(strips::DisplayTrimming(c.stored, c.rotation), (CVPI::Rect{1, 2, 3, 4}));
    }
  }
}

TEST(PageReader, RequiredObjectsAndUnusableValues) {
  pagetest::Page good;
  {
    JsonParameter d = Doc(good);
    // The printer paper object is required, so removing it makes the read fail.
    d.Remove(JKEY_PRINTER_PAPERINFO);
    PageInfo page(0, PageColorType::kEnhancedFirst);
    EXPECT_EQ(StandardPageInfoGetter(0).ReadPage(d, &page), -1);
  }
  {
    PageInfo page(2, PageColorType::kEnhancedFirst);  // gallery wrap without its parameters
    // A gallery-wrap getter rejects a document built for the standard layout.
    EXPECT_EQ(GalleryWrapPageInfoGetter().ReadPage(Doc(good), &page), -1);
  }
  {
    pagetest::Page tonr = good;
    tonr.colorType = 2;  // no JKEY_TONR_VALUE
    // With kTONR as the PageInfo colour type, the reader looks for the TONR value.
    PageInfo page(0, PageColorType::kTONR);
    EXPECT_EQ(StandardPageInfoGetter(0).ReadPage(Doc(tonr), &page), -1);
  }
  // A negative paper height and an oversized one (1e12) are both rejected.
  for (double bad : {-1.0, 1e12}) {
    pagetest::Page p = good;
    p.paperH = bad;
    PageInfo page(0, PageColorType::kEnhancedFirst);
    EXPECT_EQ(StandardPageInfoGetter(0).ReadPage(Doc(p), &page), -1) << bad;
  }
  // Layout type 5 has no getter.
  EXPECT_EQ(CreatePageInfoGetter(5), nullptr);
  // A null destination is reported as -1.
  EXPECT_EQ(StandardPageInfoGetter(0).ReadPage(Doc(good), nullptr), -1);
  // An empty list: a page with background and no photographs.
  PageInfo empty(0, PageColorType::kEnhancedFirst);
  ASSERT_EQ(StandardPageInfoGetter(0).ReadPage(Doc(good), &empty), 0);
  EXPECT_TRUE(empty.images.empty());
  // The fixture's default has printBack set to true.
  EXPECT_TRUE(empty.printBackground);
}

TEST(PageReader, VirtualPaperOnlyWhenTheResolvedBorderTypeAsks) {
  pagetest::Page p;
  p.landscape = true;
  JsonParameter d = Doc(p);
  JsonParameter v;
  v.SetNumber(JKEY_PRINTER_VIRTUAL_PAPER_OFFSET_X, 7);
  v.SetNumber(JKEY_PRINTER_VIRTUAL_PAPER_OFFSET_Y, 9);
  v.SetNumber(JKEY_PRINTER_VIRTUAL_PAPER_WIDTH, 100);
  v.SetNumber(JKEY_PRINTER_VIRTUAL_PAPER_HEIGHT, 200);
  d.SetDocument(JKEY_PRINTER_VIRTUAL_PAPERINFO, v);
  PageInfo ignored(0, PageColorType::kEnhancedFirst);
  ASSERT_EQ(StandardPageInfoGetter(0).ReadPage(d, &ignored), 0);
  // Without a query installed, the virtual paper object is ignored even when present.
  EXPECT_FALSE(ignored.virtualPaper);
  SetVirtualPaperQuery([] { return true; });
  PageInfo used(0, PageColorType::kEnhancedFirst);
  // All reads happen before the query is reset at 236, so a failing ASSERT cannot leave the
  // process-wide callback set for later tests.
  const int read = StandardPageInfoGetter(0).ReadPage(d, &used);
  d.Remove(JKEY_PRINTER_VIRTUAL_PAPERINFO);
  PageInfo missing(0, PageColorType::kEnhancedFirst);
  const int readMissing = StandardPageInfoGetter(0).ReadPage(d, &missing);
  SetVirtualPaperQuery(nullptr);
  ASSERT_EQ(read, 0);
  EXPECT_TRUE(used.virtualPaper);
  // Landscape exchanges the pairs here too: offset X 7, Y 9 reads as {9, 7, 0, 0}, and width 100,
  // height 200 reads as {0, 0, 200, 100}.
  EXPECT_EQ(used.virtualPaperOffset, (CVPI::GLRect{9, 7, 0, 0}));
  EXPECT_EQ(used.virtualPaperRect, (CVPI::GLRect{0, 0, 200, 100}));
  // Once the query asks for virtual paper, a missing object is an error.
  EXPECT_EQ(readMissing, -1);
}

TEST(Strips, CountTextureHeightAndSourceRectangles) {
  // 1000 x 480: texture height 720, three strips, the third below the photograph.
  const auto s = strips::Cut(1000, 480, 0);
  ASSERT_EQ(s.size(), 3u);
  // Strips are 240 rows each. The texture is taller than the 480-row photograph, so the third
  // strip (texture rows 480 to 720) has an empty source rectangle.
  EXPECT_EQ(strips::TextureHeight(480), 720);
  EXPECT_EQ(s[2].textureRect, (CVPI::Rect{0, 480, 1000, 720}));
  EXPECT_TRUE(s[2].sourceRect.IsEmpty());
  // Texture coordinates are fractions of the texture height: strip 1 starts at row 240 of 720.
  EXPECT_DOUBLE_EQ(s[1].textureCoords.top, 240.0 / 720.0);
  EXPECT_EQ(strips::Cut(10, 239, 0).size(), 1u);
  // 239 rows need one strip; 241 rows need two.
  EXPECT_EQ(strips::Cut(10, 241, 0).size(), 2u);
  // Display 1000 x 1500; raw 1500 x 1000 for the quarter turns.
  struct Case {
    int rotation;
    int index;
    CVPI::Rect source;
  };
  // At 90 degrees, strip 6 takes raw columns 1440 to 1500, only 60 wide. At 270 (and -90) the
  // strips run from the right: strip 0 is columns 1260 to 1500. At 180, strip 0 is raw rows 1260
  // to 1500. At 45, the strips are taken as unturned.
  for (const Case& c : {Case{0, 0, {0, 0, 1000, 240}}, Case{90, 0, {0, 0, 240, 1000}},
                        Case{90, 6, {1440, 0, 1500, 1000}}, Case{270, 0, {1260, 0, 1500, 1000}},
                        Case{-90, 6, {0, 0, 60, 1000}}, Case{180, 0, {0, 1260, 1000, 1500}},
                        Case{45, 1, {0, 240, 1000, 480}}}) {
    SCOPED_TRACE(testing::Message() << c.rotation << "/" << c.index);
    EXPECT_EQ(strips::SourceRect(c.index, 1000, 1500, c.rotation), c.source);
  }
  // A zero width gives no strips.
  EXPECT_TRUE(strips::Cut(0, 10, 0).empty());
}

// The longer side becomes m, and the scale is m divided by the longer side: 300 / 3000 = 0.1, 256
// / 2000 = 0.128. The rejected cases are an extreme aspect, m of 0, m of 32768 and a zero width.
TEST(ThumbnailSize, LongerSideAndScale) {
  struct Case {
    double w, h;
    int m;
    bool ok;
    int width, height;
    double scale;
  };
  for (const Case& c :
       {Case{3000, 2000, 300, true, 300, 200, 0.1}, Case{2000, 2000, 256, true, 256, 256, 0.128},
        Case{2000, 3000, 300, true, 200, 300, 0.1}, Case{100000, 1, 300, false, 0, 0, 0},
        Case{3000, 2000, 0, false, 0, 0, 0}, Case{3000, 2000, 32768, false, 0, 0, 0},
        Case{0, 2000, 300, false, 0, 0, 0}}) {
    double scale = 0;
    int32_t w = 0, h = 0;
    EXPECT_EQ(ThumbnailGeometry(c.w, c.h, c.m, scale, w, h), c.ok) << c.w << "x" << c.h;
    // Outputs are not checked on failure.
    if (!c.ok) continue;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_DOUBLE_EQ(scale, c.scale);
  }
}

}  // namespace
