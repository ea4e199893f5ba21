// Layouter geometry and the memory drawers on in-memory pages: margins,
// landscape turn, clipping at the margins, bands, cancellation, fills,
// lines and the nearest-neighbour rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/layout/GDIDrawer.h"
#include "engine/layout/GDIImageDrawer.h"
#include "engine/layout/GalleryWrapLayouter.h"
#include "engine/layout/ImageInfoGetter.h"
#include "engine/layout/StandardPageLayouter.h"
#include "engine/layout/StripGeometry.h"
#include "platform/draw/Canvas.h"

namespace {

// The background is off, so any pixel the drawer leaves alone keeps the caller's buffer value.
std::unique_ptr<PageInfo> BlankPage(int layoutType, double w, double h) {
  auto page = std::make_unique<PageInfo>(layoutType, PageColorType::kEnhancedFirst);
  page->paper = {0, 0, w, h};
  page->printBackground = false;
  return page;
}

// A photograph of w x h ARGB pixels whose pixel (x, y) is (255, x, y, 7).
LayoutInfo Photo(int32_t w, int32_t h, CVPI::GLRect location) {
  LayoutInfo image;
  std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Because x and y are cast to 8 bits, a drawn pixel names its source exactly only for
      // photographs up to 256 pixels wide and high, as the 40 x 30 one used here is.
      uint8_t* p = &argb[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = 255;
      p[1] = static_cast<uint8_t>(x);
      p[2] = static_cast<uint8_t>(y);
      p[3] = 7;
    }
  // The strips are cut here and texturesPrepared marks them ready, with textureHeight taken from
  // the strip geometry for h rows.
  EXPECT_TRUE(AbsImageInfoGetter::CutFilledStrips(argb.data(), w, h, 0, image.textures));
  image.decodedImageInfo =
      std::make_unique<CI::TImageInfo>(w, h, 8, 4, CI::TImageInfo::kLayoutARGB);
  image.textureWidth = w;
  image.textureHeight = static_cast<int32_t>(strips::TextureHeight(h));
  image.fullWidth = w;
  image.fullHeight = h;
  image.location = location;
  image.texturesPrepared = true;
  return image;
}

// The buffer starts as all 0xFF, so undrawn pixels read as white; width x height x 4 is the exact
// size, and one byte less is refused further down.
std::vector<uint8_t> Draw(IPageLayouter& layouter, JobContext& context) {
  GDIDrawer drawer;
  EXPECT_TRUE(drawer.Init());
  std::vector<uint8_t> out(
      static_cast<size_t>(layouter.GetPageWidth()) * layouter.GetPageHeight() * 4, 0xFF);
  drawer.DrawPage(layouter, out.data(), out.size(), context);
  return out;
}

// Pixels are packed at 4 bytes each with no row padding.
const uint8_t* Px(const std::vector<uint8_t>& b, int w, int x, int y) {
  return &b[(static_cast<size_t>(y) * w + x) * 4];
}

TEST(Layouter, LandscapeTurnAndMarginOrigins) {
  QuietJobContext quiet;
  auto page = BlankPage(0, 1000, 700);
  StandardPageLayouter plain(quiet);
  ASSERT_TRUE(plain.Init(page.get(), false, 1.0, true, false));
  // On the 1000 x 700 paper the turn maps (l, t, r, b) to (700 - b, l, 700 - t, r): 700 - 150 =
  // 550 and 700 - 50 = 650.
  EXPECT_EQ(plain.RotateForLandscape({100, 50, 300, 150}), (CVPI::GLRect{550, 100, 650, 300}));

  // Layout type 1: page margin 10 plus printer margin 12 for thumbnails;
  // relative to the printable area (printing) 22 - 12 = 10.
  auto type1 = BlankPage(1, 1000, 700);
  type1->pageMargins = {10, 0, 0, 0};
  type1->printerMargins = {12, 0, 0, 0};
  StandardPageLayouter thumb(quiet);
  ASSERT_TRUE(thumb.Init(type1.get(), false, 0.5, false, false));
  // At scale 0.5, the 22 of page plus printer margin becomes 11 pixels.
  EXPECT_DOUBLE_EQ(thumb.GetMarginRect().left, 11);
  type1->devicePaper = {0, 0, 1000, 700};
  type1->deviceMargins = {6, 0, 0, 0};
  StandardPageLayouter print(quiet);
  ASSERT_TRUE(print.Init(type1.get(), true, 0.5, false, true));
  EXPECT_DOUBLE_EQ(print.GetMarginRect().left, 5 + 6 - 6);
  EXPECT_EQ(print.GetPageWidth(), 994);
  // Layout type 0 measures from the paper edge.
  auto type0 = BlankPage(0, 1000, 700);
  type0->pageMargins = {10, 0, 0, 0};
  type0->printerMargins = {12, 0, 0, 0};
  StandardPageLayouter zero(quiet);
  ASSERT_TRUE(zero.Init(type0.get(), false, 0.5, false, false));
  // The printer margin of 12 has no effect here; only the page margin counts, 10 x 0.5 = 5.
  EXPECT_DOUBLE_EQ(zero.GetMarginRect().left, 5);
  // Scales and sizes that cannot be drawn.
  StandardPageLayouter bad(quiet);
  // Scale 0 is refused.
  EXPECT_FALSE(bad.Init(type0.get(), false, 0.0, false, false));
  EXPECT_FALSE(bad.Init(type0.get(), false, 100.0, false, false));  // 100000 pixels wide
}

TEST(Layouter, PhotographIsCutAtTheRightMarginAndPlacedExactly) {
  QuietJobContext quiet;
  auto page = BlankPage(0, 100, 60);
  // A right margin of 20 leaves columns 0 to 79 drawable, so the last 10 of the photograph's
  // columns 50 to 89 are clipped.
  page->pageMargins = {0, 0, 20, 0};
  page->images.push_back(Photo(40, 30, {50, 10, 90, 40}));
  StandardPageLayouter layouter(quiet);
  ASSERT_TRUE(layouter.Init(page.get(), false, 1.0, false, false));
  const auto out = Draw(layouter, quiet);
  EXPECT_EQ(Px(out, 100, 50, 10)[0], 0);   // R of source (0, 0)
  EXPECT_EQ(Px(out, 100, 79, 39)[0], 29);  // x = 29 at 1:1
  EXPECT_EQ(Px(out, 100, 79, 39)[1], 29);
  EXPECT_EQ(Px(out, 100, 80, 20)[0], 255);  // beyond page width - right margin: white
  EXPECT_EQ(Px(out, 100, 49, 20)[0], 255);
}

TEST(Drawer, BandsOf240RowsAndCancellationDuringACopy) {
  // Records each band before drawing it, so the test can see how DrawPage splits the page.
  struct Recorder : StandardPageLayouter {
    using StandardPageLayouter::StandardPageLayouter;
    std::vector<CVPI::GLRect> bands;
    bool DrawBand(const CVPI::GLRect& band, uint8_t* pixels) override {
      bands.push_back(band);
      return StandardPageLayouter::DrawBand(band, pixels);
    }
  };
  QuietJobContext quiet;
  auto page = BlankPage(0, 10, 500);
  page->printBackground = true;
  page->backgroundColor = 0x102030;
  Recorder layouter(quiet);
  ASSERT_TRUE(layouter.Init(page.get(), false, 1.0, false, false));
  const auto out = Draw(layouter, quiet);
  // The 500 rows split into bands of 240, 240 and 20.
  ASSERT_EQ(layouter.bands.size(), 3u);
  EXPECT_EQ(layouter.bands[1], (CVPI::GLRect{0, 240, 10, 480}));
  EXPECT_EQ(layouter.bands[2], (CVPI::GLRect{0, 480, 10, 500}));
  // Background 0x102030 is stored as bytes 0x10, 0x20, 0x30, so byte 2 of the very last pixel
  // shows that the short final band is filled too.
  EXPECT_EQ(Px(out, 10, 9, 499)[2], 0x30);

  // A request seen after the 250th copied row: band 1 whole, band 2 down to
  // its 10th row, the rest white; the drawing reports failure.
  struct CancelAfter : JobContext {
    mutable int calls = 0;
    // The object counts its own calls and reports cancellation from the 250th on; the pixels
    // expected below show it is asked once per copied row.
    bool IsCancelled() const override { return ++calls >= 250; }
    void ReportPageStage(double, double, int) override {}
    void ReportItemProgress(uint32_t, double, double) override {}
  } cancel;
  Recorder second(cancel);
  ASSERT_TRUE(second.Init(page.get(), false, 1.0, false, false));
  GDIDrawer drawer;
  ASSERT_TRUE(drawer.Init());
  std::vector<uint8_t> buffer(10u * 500u * 4u, 0xFF);
  // Cancellation makes DrawPage return false, while the rows already copied stay in the buffer.
  EXPECT_FALSE(drawer.DrawPage(second, buffer.data(), buffer.size(), cancel));
  EXPECT_EQ(Px(buffer, 10, 0, 249)[0], 0x10);
  EXPECT_EQ(Px(buffer, 10, 0, 250)[0], 0xFF);
  EXPECT_EQ(Px(buffer, 10, 0, 499)[0], 0xFF);
  // A buffer too small for the page is refused.
  EXPECT_FALSE(drawer.DrawPage(second, buffer.data(), buffer.size() - 1, quiet));
}

TEST(ImageDrawer, FillsLinesAndNearestSampling) {
  GDIImageDrawer d;
  std::vector<uint8_t> band(20u * 10u * 4u, 0xFF);
  const CVPI::GLRect rect{0, 100, 20, 110};
  // Page rows 0 to 50 lie entirely above the band's rows 100 to 110; nothing changes and the call
  // still succeeds.
  EXPECT_TRUE(d.FillRect({0, 0, 20, 50}, rect, 0x000000, band.data()));  // outside the band
  for (uint8_t v : band) ASSERT_EQ(v, 0xFF);
  // In band rows, 98 to 102 clips to 0 and 1, since the bottom is exclusive; the columns run from
  // ceil(2.5) = 3 to 4, so pixel (3, 1) is filled and (3, 2) is not.
  EXPECT_TRUE(d.FillRect({2.5, 98, 5, 102}, rect, 0x112233, band.data()));
  EXPECT_EQ(Px(band, 20, 3, 1)[0], 0x11);
  EXPECT_EQ(Px(band, 20, 3, 1)[2], 0x33);
  EXPECT_EQ(Px(band, 20, 2, 1)[0], 0xFF);  // ceil(2.5) = 3
  EXPECT_EQ(Px(band, 20, 3, 2)[0], 0xFF);
  // A line of width 1.2 is 2 pixels wide, black, not antialiased.
  std::vector<uint8_t> lines(20u * 10u * 4u, 0xFF);
  // The line runs from above the band to below it, so every band row crosses it.
  EXPECT_TRUE(d.DrawLines({{10, 90, 10, 120}}, 1.2, rect, lines.data()));
  int black = 0;
  for (int x = 0; x < 20; ++x) {
    const uint8_t v = Px(lines, 20, x, 5)[0];
    EXPECT_TRUE(v == 0 || v == 0xFF);
    black += v == 0;
  }
  EXPECT_EQ(black, 2);

  // Destination pixel d takes source floor((d + 0.5) x S / D).
  struct Case {
    int64_t s, dd;
    std::vector<int64_t> expect;
  };
  // For S = 3 and D = 7, pixel 3 takes floor(3.5 x 3 / 7) = floor(1.5) = 1; for S = 4 and D = 2,
  // pixel 1 takes floor(1.5 x 2) = 3.
  for (const Case& c : {Case{4, 2, {1, 3}}, Case{3, 7, {0, 0, 1, 1, 1, 2, 2}},
                        Case{1, 3, {0, 0, 0}}, Case{5, 5, {0, 1, 2, 3, 4}}}) {
    for (int64_t i = 0; i < c.dd; ++i)
      EXPECT_EQ(platform::draw::NearestSourceIndex(i, c.s, c.dd), c.expect[i]);
  }
  // One source column stretched over 6 pixels, one row over 2.
  const uint8_t src[4] = {9, 8, 7, 255};
  std::vector<uint8_t> dst(6u * 2u * 4u, 0);
  ASSERT_TRUE(
      platform::draw::StretchNearest(src, 4, {0, 0, 1, 1}, 6, 2, 0, 0, 6, 2, dst.data(), 24));
  for (size_t i = 0; i < dst.size(); i += 4) EXPECT_EQ(dst[i], 9);
}

TEST(GalleryWrap, TrimMarksAndWrapArea) {
  QuietJobContext quiet;
  auto page = BlankPage(2, 3000, 2000);
  page->printerMargins = {40, 30, 40, 30};
  GalleryWrapInfo& g = *page->galleryWrap;
  g.canvas = {0, 0, 1600, 1000};
  g.thickness = 150;
  g.extension = 50;
  g.wrapType = 1;
  GalleryWrapLayouter off(quiet);
  ASSERT_TRUE(off.Init(page.get(), false, 0.1, false, false));
  EXPECT_TRUE(off.TrimLines().empty());
  // At scale 0.1 the printer margins put the origin at (4, 3). Each side adds thickness plus
  // extension, 15 + 5 = 20, around the 160 x 100 canvas.
  EXPECT_EQ(off.WrapArea(), (CVPI::GLRect{4, 3, 4 + 20 + 160 + 20, 3 + 20 + 100 + 20}));
  g.trimMarks = true;
  g.trimLength = 100;
  GalleryWrapLayouter on(quiet);
  ASSERT_TRUE(on.Init(page.get(), false, 0.1, false, false));
  ASSERT_EQ(on.TrimLines().size(), 16u);
  EXPECT_EQ(on.TrimLines()[0], (CVPI::GLRect{19, 3, 19, 13}));  // mx + L + E
  // With a trim length of 10, the fourth line starts at 19 + 15 + 160 + 15 = 209 and runs 10
  // pixels down from 3.
  EXPECT_EQ(on.TrimLines()[3], (CVPI::GLRect{19 + 15 + 160 + 15, 3, 209, 13}));
  // Adding 3 + 10 + 5 + 15 + 100 + 15 + 5 gives 153.
  EXPECT_DOUBLE_EQ(on.TrimLines()[4].top, 3 + 10 + 5 + 15 + 100 + 15 + 5);
  // With marks on, the wrap area moves right by the trim length: 4 + 10 = 14.
  EXPECT_DOUBLE_EQ(on.WrapArea().left, 14);
  // Side pieces: wrap type 2 narrows a band wider than the canvas.
  g.wrapType = 2;
  g.canvas = {0, 0, 100, 1000};
  const auto pieces = GalleryWrapImageInfoGetter::ComputePieces(g);
  ASSERT_EQ(pieces.size(), 8u);
  EXPECT_EQ(pieces[0].position, 3);
  EXPECT_EQ(pieces[0].flipKind, 1);
  EXPECT_EQ(pieces[0].destination, (CVPI::GLRect{300 - 100, 300, 300, 1300}));
  // Source and destination are both 100 wide, the width of the narrowed canvas.
  EXPECT_EQ(pieces[0].source, (CVPI::GLRect{0, 0, 100, 1000}));
  EXPECT_EQ(GalleryWrapLayouter::SnapToFrame({0, 0, 5, 5}, 0, {10, 20, 30, 40}),
            (CVPI::GLRect{0, 0, 10, 20}));
}

}  // namespace
