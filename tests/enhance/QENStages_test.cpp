// The numerical stages on their own: analysis geometry and sampling, the
// classifier, the correction formulas, curves, colour model and filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/enhance/QENAnalysis.h"
#include "engine/enhance/QENClassifier.h"
#include "engine/enhance/QENColorSpace.h"
#include "engine/enhance/QENCorrection.h"
#include "engine/enhance/QENCurves.h"
#include "engine/enhance/QENFilter.h"
#include "engine/enhance/QENImageStatistics.h"
#include "engine/enhance/QENReference.h"
#include "engine/enhance/QENWrapper.h"
#include "tests/enhance/EnhanceTestImages.h"

using namespace qen;

// Landscape sources map to 320x240 and portrait ones to 240x320. 6000x2000 is wider than 4:3, so a
// crop of 2000 * 4 / 3 = 2666 columns is centred at (6000 - 2666) / 2 = 1667. 2000x7001 likewise
// keeps 2666 rows from (7001 - 2666) / 2 = 2167. Both failing sources have a short side under 240.
TEST(QENAnalysis, SizeAndCentredCrop) {
  struct Case {
    int w, h;
    bool ok;
    AnalysisLayout expect;
  };
  const Case cases[] = {
      {4000, 3000, true, {320, 240, 0, 0, 4000, 3000}},
      {6000, 2000, true, {320, 240, 1667, 0, 2666, 2000}},
      {3000, 4000, true, {240, 320, 0, 0, 3000, 4000}},
      {300, 240, true, {300, 240, 0, 0, 300, 240}},
      {641, 480, true, {320, 240, 0, 0, 640, 480}},  // the odd column goes from the right
      {2000, 7001, true, {240, 320, 0, 2167, 2000, 2666}},
      {200, 1000, false, {}},
      {1000, 239, false, {}},
  };
  for (const Case& c : cases) {
    AnalysisLayout l;
    // ASSERT stops the test on a wrong verdict, so the fields of a refused layout are never
    // compared.
    ASSERT_EQ(ComputeAnalysisLayout(c.w, c.h, l), c.ok) << c.w << "x" << c.h;
    if (!c.ok) continue;
    EXPECT_EQ(l.width, c.expect.width) << c.w << "x" << c.h;
    EXPECT_EQ(l.height, c.expect.height);
    EXPECT_EQ(l.cropLeft, c.expect.cropLeft);
    EXPECT_EQ(l.cropTop, c.expect.cropTop);
    EXPECT_EQ(l.cropWidth, c.expect.cropWidth);
    EXPECT_EQ(l.cropHeight, c.expect.cropHeight);
  }
}

// Rows are sampled (the first source row of each analysis row), columns averaged.
TEST(QENAnalysis, FeedSamplesRowsAndAveragesColumns) {
  // The 16-bit input stores each 8-bit value times 257, so the same 8-bit expectations hold for
  // both depths.
  for (int bits : {8, 16}) {
    const int w = 640, h = 480;
    Geometry g;
    // The analysis source is the whole 640x480 image, so no crop applies and each analysis pixel
    // covers two source columns and two rows.
    g.width = g.analysisSourceWidth = w;
    g.height = g.analysisSourceHeight = h;
    g.bits = bits;
    g.inFormat = kFormatRgba;
    g.valid = true;
    Analysis a;
    ASSERT_EQ(a.Begin(g, RgbDescriptor::Default()), kOk);
    const int bpp = 4 * bits / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * bpp);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Red carries the column, green the row and blue a constant 200, each wrapped at 256, so
        // every output value points back to the source position it came from.
        const int vals[4] = {x % 256, y % 256, 200, 255};
        for (int c = 0; c < 4; ++c) {
          uint8_t* p =
              &rows[(static_cast<size_t>(y) * w + x) * bpp + static_cast<size_t>(c * bits / 8)];
          if (bits == 8) {
            *p = static_cast<uint8_t>(vals[c]);
          } else {
            const uint16_t v = static_cast<uint16_t>(vals[c] * 257);
            // The sample is copied in the machine's own byte order.
            std::memcpy(p, &v, 2);
          }
        }
      }
    }
    // Fed in uneven pieces.
    int y = 0;
    // The pieces add up to 1 + 2 + 100 + 77 + 300 = 480 rows. Their uneven sizes check that Feed
    // keeps its row position from one call to the next.
    for (int n : {1, 2, 100, 77, 300}) {
      ASSERT_TRUE(a.Feed(&rows[static_cast<size_t>(y) * w * bpp], n, w * bpp));
      y += n;
    }
    const auto& img = a.Image();
    // The analysis image holds 3 bytes per pixel in rows of 320.
    auto at = [&](int ax, int ay, int c) {
      return img[(static_cast<size_t>(ay) * 320 + ax) * 3 + c];
    };
    // The averages round down: 1.5 becomes 1 and 19.5 becomes 19.
    EXPECT_EQ(at(0, 0, 0), 0);
    EXPECT_EQ(at(1, 0, 0), 1);    // source columns 1 and 2: (1 + 2) / 2
    EXPECT_EQ(at(10, 0, 0), 19);  // columns 19 and 20
    EXPECT_EQ(at(0, 1, 1), 1);    // analysis row 1 starts at source row 1
    // Rows are offset the same way as columns: analysis row n takes source row 2n - 1 for n of 1
    // or more.
    EXPECT_EQ(at(0, 2, 1), 3);    // row 2 at source row 3
    EXPECT_EQ(at(5, 239, 2), 200);
  }
}

// The statistics on hand-made analysis images, whose values follow from the
// pixels directly.
struct StatsImage {
  int width, height;
  std::vector<uint8_t> rgb, luma, lab;
  // Lab starts at 128 in every byte, which Set keeps for a and b unless told otherwise; those
  // tests read 128 as zero chroma.
  StatsImage(int w, int h)
      : width(w),
        height(h),
        rgb(static_cast<size_t>(w) * h * 3),
        luma(static_cast<size_t>(w) * h),
        lab(static_cast<size_t>(w) * h * 3, 128) {}
  void Set(size_t i, uint8_t r, uint8_t g, uint8_t b, uint8_t labA = 128, uint8_t labB = 128) {
    rgb[i * 3] = r;
    rgb[i * 3 + 1] = g;
    rgb[i * 3 + 2] = b;
    // Luma comes from the library's own Luma, so the expected values below use the same rounding
    // as the code under test.
    luma[i] = static_cast<uint8_t>(Luma(r, g, b));
    lab[i * 3 + 1] = labA;
    lab[i * 3 + 2] = labB;
  }
  // The view holds pointers into this object's vectors, so the StatsImage must outlive every view
  // taken from it.
  AnalysisPixels View() const { return {rgb.data(), luma.data(), lab.data(), width, height}; }
};

TEST(QENImageStatistics, ExtremesNeutralAndGridRemainder) {
  // 17 x 16: blocks are 2 x 2 pixels, the last column of blocks 3 wide.
  StatsImage img(17, 16);
  for (size_t i = 0; i < 17 * 16; ++i) img.Set(i, 100, 110, 120);
  // Index 16 is column 16 of row 0 and 17 * 15 is column 0 of row 15; they fall in blocks 7 and 56
  // of the 8 x 8 block grid.
  img.Set(16, 240, 240, 240);   // last column, first row: the lightest pixel
  img.Set(17 * 15, 0, 10, 20);  // first column, last row: the darkest pixel
  Statistics s;
  ComputeHistograms(img.View(), s);
  // 5 per mille of 272 pixels is one pixel; the cut takes every pixel at its level.
  EXPECT_EQ(ExtremeColour(img.View(), s.histogram[0], true, 5),
            (std::array<uint8_t, 4>{static_cast<uint8_t>(Luma(0, 10, 20)), 0, 10, 20}));
  EXPECT_EQ(ExtremeColour(img.View(), s.histogram[0], false, 5),
            (std::array<uint8_t, 4>{240, 240, 240, 240}));
  const uint8_t mid = static_cast<uint8_t>(Luma(100, 110, 120));
  // 500 per mille reaches past the single dark pixel into the mid level, and the whole level is
  // taken. That gives 1 dark and 270 mid pixels, averaged with rounding (+135 over 271); only the
  // lightest pixel is left out. The array is luma, then red, green and blue.
  EXPECT_EQ(ExtremeColour(img.View(), s.histogram[0], true, 500),
            (std::array<uint8_t, 4>{static_cast<uint8_t>((Luma(0, 10, 20) + 270 * mid + 135) / 271),
                                    static_cast<uint8_t>((270 * 100 + 135) / 271),
                                    static_cast<uint8_t>((10 + 270 * 110 + 135) / 271),
                                    static_cast<uint8_t>((20 + 270 * 120 + 135) / 271)}));

  // Mid-tone, low-chroma pixels give the neutral colour; when under 5 % of the
  // pixels qualify it is the gray of the mean colour.
  EXPECT_EQ(NeutralColour(img.View(), 40, 220, 30.0), (std::array<uint8_t, 3>{100, 110, 120}));
  StatsImage vivid = img;
  // Lab a of 200 puts chroma at 72, above the bound of 30, so only the first 13 pixels (4.8 % of
  // 272) count as neutral.
  for (size_t i = 0; i < 17 * 16; ++i) vivid.lab[i * 3 + 1] = i < 13 ? 128 : 200;  // 13 < 5 %
  const std::array<uint8_t, 3> gray = NeutralColour(vivid.View(), 40, 220, 30.0);
  EXPECT_EQ(gray[0], gray[1]);
  EXPECT_EQ(gray[1], gray[2]);
  EXPECT_NEAR(gray[0], mid, 1);
  // 272 * 5 % is 13.6, so 14 pixels reach the bar. All 14 are mid pixels, so their blue of 120
  // comes back.
  for (size_t i = 0; i < 14; ++i) vivid.lab[i * 3 + 1] = 128;  // 14 of 272 is 5 %
  EXPECT_EQ(NeutralColour(vivid.View(), 40, 220, 30.0)[2], 120);

  // The lightest pixel lies in the 3-wide last block of the first row: its
  // mean and deviation show the remainder belongs to that block.
  ComputeBlockGrid(img.View(), s);
  const double lumaMid = mid;
  const double lumaHi = 240;
  // Block 7 is 3 x 2 pixels: five mid ones and the lightest. The detail is the population standard
  // deviation of those six lumas.
  const double mean = (5 * lumaMid + lumaHi) / 6;
  const double dev = std::sqrt((5 * lumaMid * lumaMid + lumaHi * lumaHi) / 6 - mean * mean);
  EXPECT_EQ(s.blockMean[7], std::lround(mean));
  EXPECT_EQ(s.blockDetail[7], std::lround(dev));
  EXPECT_EQ(s.blockMean[6], mid);
  EXPECT_EQ(s.blockDetail[6], 0);
  // Block 56 is the 2 x 2 block in the bottom-left corner, holding three mid pixels and the
  // darkest one.
  EXPECT_EQ(s.blockMean[56], std::lround((3 * lumaMid + Luma(0, 10, 20)) / 4.0));
}

// Lab a and b are stored with 128 as zero, so 168 is +40. The first two hue windows overlap around
// 45 degrees, and the test checks that a pixel inside both counts in each.
TEST(QENImageStatistics, RegionSharesCountEveryWindowAPixelFallsIn) {
  StatsImage img(10, 10);
  // Lab (a, b) = (+40, +40): hue 45 degrees, chroma 56.6.
  for (size_t i = 0; i < 30; ++i) img.Set(i, 200, 150, 100, 168, 168);
  // (a, b) = (+5, +5): hue 45 but chroma 7, below the bound.
  for (size_t i = 30; i < 60; ++i) img.Set(i, 200, 150, 100, 133, 133);
  // (a, b) = (-40, 0): hue 180.
  for (size_t i = 60; i < 63; ++i) img.Set(i, 50, 150, 150, 88, 128);
  RegionBounds bounds;
  bounds.hue = {{{20.0, 60.0}, {40.0, 100.0}, {170.0, 190.0}}};
  bounds.chroma = 12.0;
  Statistics s;
  // The 30 pixels at chroma 7 count in no window, which leaves shares of 30, 30 and 3 of the 100
  // pixels. The third window's 3 is what makes the two calls differ: it falls short of 4 and meets
  // 3.
  EXPECT_EQ(ComputeRegionShares(img.View(), bounds, 4, s), 2);
  EXPECT_EQ(s.regionShare, (std::array<uint8_t, 3>{30, 30, 3}));
  EXPECT_EQ(ComputeRegionShares(img.View(), bounds, 3, s), 3);
}

// The table runs from 65535 at index 0 down through 32767 at 128.
TEST(QENClassifier, ActivationTable) {
  const auto& t = ActivationTable();
  EXPECT_EQ(t[0], 65535);
  EXPECT_EQ(t[128], 32767);
  EXPECT_GT(t[1], t[200]);
  // The index moves opposite to the input. A large positive input saturates at t[0], a large
  // negative one at t[255], and zero lands on t[127].
  EXPECT_EQ(Activate(1000000, 255), t[0]);     // d of 128 or more
  EXPECT_EQ(Activate(-1000000, 255), t[255]);  // below -128
  EXPECT_EQ(Activate(0, 255), t[127]);
  EXPECT_EQ(Activate(255 * 6, 255), t[117]);  // d = 10
}

namespace {

// Statistics of a synthetic ARGB picture through the real analysis.
Statistics StatsOf(const std::vector<uint8_t>& argb, int w, int h) {
  // EXPECT is used rather than ASSERT because gtest allows ASSERT only in functions that return
  // void.
  QENWrapper e;
  EXPECT_TRUE(e.SetGeometry(w, h, w * 4, 8, 3, 3, enhancetest::kWorkingPrimaries));
  EXPECT_TRUE(e.Analyze(argb.data(), h, w * 4));
  return e.Stats();
}

std::vector<uint8_t> Picture(int w, int h,
                             const std::function<std::array<int, 3>(double, double, double)>& f) {
  // The generator is seeded with a fixed 7, so every run builds the same pixels. The top 24 bits
  // over 2^24 give noise in -0.5 to 0.5, and channels are clamped to 0..255.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t state = 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
      const auto c = f(static_cast<double>(x) / w, static_cast<double>(y) / h, noise);
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = 255;
      for (int k = 0; k < 3; ++k)
        p[k + 1] = static_cast<uint8_t>(std::clamp(c[static_cast<size_t>(k)], 0, 255));
    }
  }
  return px;
}

}  // namespace

TEST(QENClassifier, SeparatesSceneryBrightAndPortraitFromOrdinaryScenes) {
  const int w = 320, h = 240;
  // n truncates toward zero, so a noise term of k adds up to about plus or minus k / 2.
  auto n = [](double v, double k) { return static_cast<int>(v * k); };
  const auto scenery = Picture(w, h, [&](double, double y, double r) -> std::array<int, 3> {
    if (y < 0.45) return {90 + n(r, 30), 150 + n(r, 30), 225 + n(r, 20)};  // sky
    return {60 + n(r, 40), 115 + n(r, 50), 40 + n(r, 30)};                 // foliage
  });
  const auto highKey = Picture(w, h, [&](double x, double y, double r) -> std::array<int, 3> {
    const int v = 215 + n(r, 30) + n(x - y, 20);
    return {v, v - 2, v - 4};
  });
  const auto portrait = Picture(w, h, [&](double x, double y, double r) -> std::array<int, 3> {
    const double d = (x - 0.5) * (x - 0.5) + (y - 0.45) * (y - 0.45);
    if (d < 0.09) return {215 + n(r, 30), 160 + n(r, 30), 130 + n(r, 30)};  // face
    return {70 + n(r, 40), 65 + n(r, 40), 70 + n(r, 40)};                   // dark backdrop
  });
  const auto ordinary = Picture(w, h, [&](double x, double y, double r) -> std::array<int, 3> {
    // Gray street scene with a red and a blue object.
    const int v = 60 + n(x, 120) + n(r, 60) - n(y, 20);
    if (x > 0.2 && x < 0.3 && y > 0.5) return {v + 60, v - 20, v - 20};
    if (x > 0.6 && x < 0.7 && y > 0.4) return {v - 30, v - 10, v + 50};
    return {v + 3, v, v + 4};
  });
  // The expected raw scene codes are 4 for scenery, 5 for both the high-key and the portrait
  // picture, and 2 for the ordinary one.
  EXPECT_EQ(StatsOf(scenery, w, h).rawScene, 4) << "scenery";
  EXPECT_EQ(StatsOf(highKey, w, h).rawScene, 5) << "high key";
  EXPECT_EQ(StatsOf(portrait, w, h).rawScene, 5) << "portrait";
  EXPECT_EQ(StatsOf(ordinary, w, h).rawScene, 2) << "ordinary";
  // The decision table itself.
  EXPECT_EQ(DecideScene({100, 100}), 2);
  EXPECT_EQ(DecideScene({40000, 100}), 4);
  EXPECT_EQ(DecideScene({100, 40000}), 5);
  EXPECT_EQ(DecideScene({40000, 40000}), 2);
}

TEST(QENCorrection, FixedFormulas) {
  // Contrast: isqrt(64 - r) x G / 4, scaled by strength / 5.
  EXPECT_EQ(ContrastAmount(20, 64, 8, 5), 12);
  EXPECT_EQ(ContrastAmount(20, 64, 8, 4), 9);
  EXPECT_EQ(ContrastAmount(64, 64, 8, 5), 0);
  EXPECT_EQ(ContrastAmount(0, 64, 16, 5), 32);
  // Brightness: brighter for a dark key, darker for a bright one, scaled by 64 / spread.
  EXPECT_EQ(BrightnessAmount(80, 155, 64, 5), 17);  // isqrt(300)
  // Halving the spread from 64 to 32 doubles 17 to 34.
  EXPECT_EQ(BrightnessAmount(80, 155, 32, 5), 34);
  EXPECT_EQ(BrightnessAmount(200, 155, 64, 5), -6);  // -isqrt(45)
  EXPECT_EQ(BrightnessAmount(0, 209, 1, 5), 127);    // clamped
  // Colour balance, integer divisions toward zero.
  EXPECT_EQ(BalanceAmounts({140, 128, 110}, 2, 5, 2), (ChannelAmounts{-1, 0, 1}));
  EXPECT_EQ(BalanceAmounts({200, 128, 40}, 6, 5, 4), (ChannelAmounts{-18, 3, 29}));
  EXPECT_EQ(BalanceAmounts({90, 90, 90}, 6, 5, 4), (ChannelAmounts{0, 0, 0}));
  EXPECT_EQ(BalanceAmounts({140, 128, 110}, 2, 5, 1), (ChannelAmounts{4, 0, -2}));
  EXPECT_EQ(BalanceAmounts({140, 128, 110}, 2, 5, 5), (ChannelAmounts{-1, 10, 1}));
  // Vividness.
  EXPECT_EQ(VividAmount(100, 128, 50, 5), 14);
  EXPECT_EQ(VividAmount(100, 128, 50, 4), 11);
  EXPECT_EQ(VividAmount(150, 128, 50, 5), 0);
  EXPECT_EQ(VividAmount(0, 160, 50, 5), 50);
  // Filter strength: 12 MP with R7 150 gives 10, a 1 MP preview 3.
  EXPECT_EQ(FilterStrength(4000, 3000, 150, true, false, 5), 10);
  EXPECT_EQ(FilterStrength(1000, 1000, 150, true, false, 5), 3);
  EXPECT_EQ(FilterStrength(4000, 3000, 150, false, false, 5), 15);
  EXPECT_EQ(FilterStrength(4000, 3000, 150, true, false, 4), 8);
  EXPECT_EQ(FilterStrength(900, 900, 150, true, false, 5), 0);
}

TEST(QENCorrection, ScenesCombineAndSelectTheResourceClass) {
  // The expected results show how the five entries fold together: {2, 0, 100, 100, 0} becomes {2,
  // 100, 0, 0, 0}.
  EXPECT_EQ(CombineScenes({2, 0, 100, 100, 0}, 255), (std::array<int32_t, 5>{2, 100, 0, 0, 0}));
  EXPECT_EQ(CombineScenes({0, 0, 0, 0, 100}, 255), (std::array<int32_t, 5>{0, 100, 0, 0, 0}));
  EXPECT_EQ(SceneClass({0, 100, 0, 0, 0}, 255), 0);
  // Class 1 appears only with selector 1; the pairs at positions 2 and 3, and 2 and 4, give
  // classes 4 and 5 under 255.
  EXPECT_EQ(SceneClass({0, 100, 100, 0, 0}, 1), 1);
  EXPECT_EQ(SceneClass({0, 0, 0, 100, 0}, 255), 2);
  EXPECT_EQ(SceneClass({0, 0, 0, 0, 100}, 255), 3);
  EXPECT_EQ(SceneClass({0, 0, 100, 100, 0}, 255), 4);
  EXPECT_EQ(SceneClass({0, 0, 100, 0, 100}, 255), 5);
}

TEST(QENCorrection, AmountsScaleWithStrengthAndTakeResourceOffsets) {
  // The statistics are filled by hand, with two luma levels of 500 pixels each and a spread of 40.
  // Everything else is set so that each amount can be checked against its standalone formula.
  Statistics s;
  s.valid = true;
  s.histogram[0][20] = 500;
  s.histogram[0][100] = 500;
  s.spread = 40;
  s.dark = {0, 0, 0, 0};
  s.light = {255, 255, 255, 255};
  s.neutral = {90, 80, 60};
  s.vividness = 90;
  s.blockMean.fill(50);
  s.scene = {1, 100, 0, 0, 0};
  CorrectionParams p5;
  // v[1] is the strength passed on to the formulas: 5 here and 2 in p2.
  p5.v = {255, 5, 4, 3, 2, 3, 3, 0, 4, 4, 4, 0, 0};
  CorrectionParams p2 = p5;
  p2.v[1] = 2;
  const auto a5 = ComputeCorrectionAmounts(s, p5, 4000, 3000, nullptr);
  const auto a2 = ComputeCorrectionAmounts(s, p2, 4000, 3000, nullptr);
  EXPECT_EQ(a5.contrast, ContrastAmount(40, 64, 8, 5));
  EXPECT_EQ(a2.contrast, ContrastAmount(40, 64, 8, 2));
  EXPECT_GT(a5.brightness, 0);
  EXPECT_GT(a2.brightness, 0);
  // 12 MP at strength 5 gives 10, as in the FilterStrength test; strength 2 gives 10 * 2 / 5 = 4.
  EXPECT_EQ(a5.filterStrength, 10);
  EXPECT_EQ(a2.filterStrength, 4);
  EXPECT_GT(a5.vivid[0], a2.vivid[0]);
  // The neutral colour 90, 80, 60 leans red. A higher strength pushes red further down and blue
  // further up.
  EXPECT_LT(a5.castBalance[0], a2.castBalance[0]);
  EXPECT_GT(a5.castBalance[2], a2.castBalance[2]);
  // Resource offsets for scene class 0, clamped.
  ResourceAdjustments adj;
  adj.usable = true;
  // Index 0 of a class record switches the class on. Index 1 replaces the contrast with 127, index
  // 9 adds -20 to the filter strength of 10, and index 19 gives the warm-region lightness.
  adj.records[0][0] = 1;
  adj.records[0][1] = 127;  // contrast
  adj.records[0][9] = -20;  // filter: smoothing
  adj.records[0][19] = 6;   // warm-region lightness
  const auto r = ComputeCorrectionAmounts(s, p5, 4000, 3000, &adj);
  EXPECT_EQ(r.contrast, 127);
  EXPECT_EQ(r.filterStrength, -10);
  EXPECT_EQ(r.regionLightness[0], 6);
  // With the class switched off, its values are ignored even though they are still set.
  adj.records[0][0] = 0;
  EXPECT_EQ(ComputeCorrectionAmounts(s, p5, 4000, 3000, &adj).contrast, a5.contrast);
  // Without analysis nothing is corrected.
  s.valid = false;
  const auto none = ComputeCorrectionAmounts(s, p5, 4000, 3000, nullptr);
  EXPECT_EQ(none.contrast, 0);
  EXPECT_EQ(none.filterStrength, 0);
}

TEST(QENCurves, PassThroughTheirControlPointsAndStayMonotone) {
  // The contrast curve moves 64 and 192 by 12 toward the ends, symmetric about 128. The brightness
  // curve shifts 64 and 192 by its amount, while its ends stay fixed.
  EXPECT_NEAR(ContrastCurve(12, 64), 52, 1e-9);
  EXPECT_NEAR(ContrastCurve(12, 192), 204, 1e-9);
  EXPECT_NEAR(BrightnessCurve(30, 64), 94, 1e-9);
  EXPECT_NEAR(BrightnessCurve(-30, 192), 162, 1e-9);
  // Levels with 12 and 19 map 12 to 0 and 255 - 19 = 236 to 255.
  EXPECT_NEAR(LevelsCurve(12, 19, 12), 0, 1e-9);
  EXPECT_NEAR(LevelsCurve(12, 19, 236), 255, 1e-9);
  for (int amount : {-127, -40, 40, 127}) {
    double prevC = -1, prevB = -1;
    for (int v = 0; v <= 255; ++v) {
      // The amount is divided by 4 for contrast, so it stays within about -31..31 while brightness
      // gets the full range.
      const double c = ContrastCurve(amount / 4, v);
      const double b = BrightnessCurve(amount, v);
      EXPECT_GE(c, prevC - 1e-9);
      EXPECT_GE(b, prevB - 1e-9) << amount << " at " << v;
      prevC = c, prevB = b;
    }
    EXPECT_EQ(BrightnessCurve(amount, 0), 0);
    EXPECT_EQ(BrightnessCurve(amount, 255), 255);
  }
}

TEST(QENColorSpace, DescriptorsAndConverters) {
  const RgbDescriptor d = RgbDescriptor::Default();
  // Gamma is in 16.16 fixed point: 2.2 * 65536 = 144179.2, truncated.
  EXPECT_EQ(d.gamma, 144179);
  ColorSpaceRecord rec;
  rec.kind = 18;
  rec.primaries = enhancetest::kWorkingPrimaries;
  // Kind 18 yields gamma 1.8. With altFlag set, altGamma 25 yields 2.5 instead.
  EXPECT_EQ(RgbDescriptor::FromRecord(rec).gamma, 18 * 65536 / 10);
  rec.altFlag = 1;
  rec.altGamma = 25;
  EXPECT_EQ(RgbDescriptor::FromRecord(rec).gamma, 25 * 65536 / 10);
  EXPECT_EQ(RgbDescriptor::FromRecord(ColorSpaceRecord{}), d);

  PixelConverter c;
  // Encodings out of range are refused, and so is a gray source toward Lab.
  EXPECT_EQ(c.Create(10, 0, &d, &d), kErrConverterEncoding);
  EXPECT_EQ(c.Create(0, 9, &d, &d), kErrConverterEncoding);  // not a destination
  EXPECT_EQ(c.Create(7, 8, &d, &d), kErrConverterEncoding);  // gray has no hue
  // A device-to-Lab converter needs only the source descriptor; with both missing, the error is a
  // descriptor error.
  EXPECT_EQ(c.Create(kEncDeviceRgb, kEncLab, nullptr, nullptr), kErrConverterDescriptor);
  ASSERT_EQ(c.Create(kEncDeviceRgb, kEncLab, &d, nullptr), kOk);
  const uint8_t white[3] = {255, 255, 255}, gray[3] = {119, 119, 119};
  uint8_t lab[3];
  // Lab bytes hold L* scaled to 0..255, with a and b offset so that 128 is zero; white gives 255,
  // 128, 128.
  c.Convert(white, lab, 1);
  EXPECT_NEAR(lab[0], 255, 1);
  EXPECT_NEAR(lab[1], 128, 1);
  EXPECT_NEAR(lab[2], 128, 1);
  uint16_t wide[3];
  c.ConvertPixel16(gray, wide);
  // The 16-bit result divided by 257 is on the 8-bit scale, where L* 50 is 127.5.
  EXPECT_NEAR(wide[0] / 257.0, 50 * 2.55, 1.5);  // mid gray is L* 50
  // Device -> Lab -> device comes back.
  PixelConverter back;
  ASSERT_EQ(back.Create(kEncLab, kEncDeviceRgb, nullptr, &d), kOk);
  const uint8_t colour[3] = {200, 90, 40};
  uint8_t round[3];
  c.Convert(colour, lab, 1);
  back.Convert(lab, round, 1);
  // A round trip through Lab lands within 3 levels of the start.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(round[k], colour[k], 3);
}

namespace {

// Runs the filter once over an RGBA image given as luma-equal gray values.
std::vector<uint8_t> FilterGray(const std::vector<int>& gray, int w, int h, int strength,
                                int threshold) {
  // Red, green and blue are all set to the same gray, so luma equals that gray and the expected
  // values can be read straight off it.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < gray.size(); ++i) {
    px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = static_cast<uint8_t>(gray[i]);
    // Alpha is 77 so the tests can see that alpha is copied, not filtered.
    px[i * 4 + 3] = 77;
  }
  FiveRowFilter f;
  EXPECT_TRUE(f.Configure(w, kFormatRgba, 8, strength, threshold));
  // The buffer is filtered in place: the same pointer serves as input and output.
  EXPECT_TRUE(f.Run(px.data(), px.data(), h, w * 4, nullptr, nullptr));
  return px;
}

}  // namespace

TEST(QENFilter, SharpenSmoothAndFlatRegions) {
  const int w = 9, h = 9;
  std::vector<int> bump(static_cast<size_t>(w * h), 100);
  bump[4 * 9 + 4] = 140;
  // Strength 5: k = 128, so c' = c + (c - b) / 2 with b the blurred luma.
  const auto s = FilterGray(bump, w, h, 5, 0);
  // The blur of the centre pixel comes to 110, so the centre rises by (128 * 30) >> 8 = 15 to 155.
  const int b = (2 * (4 * 100 + 2 * 140) + 4 * 100) >> 4;  // 110
  EXPECT_EQ(s[(4 * 9 + 4) * 4], 140 + ((128 * (140 - b)) >> 8));
  EXPECT_EQ(s[(4 * 9 + 4) * 4 + 3], 77) << "alpha copied";
  // The diagonal neighbour drops to 97, below the background of 100.
  EXPECT_EQ(s[(3 * 9 + 3) * 4], 97) << "the diagonal neighbour gets the undershoot";
  // A flat image passes both filters unchanged.
  const std::vector<int> flat(static_cast<size_t>(w * h), 123);
  // Both signs are tried: positive strength sharpens and negative strength smooths.
  for (int strength : {10, -10}) {
    const auto out = FilterGray(flat, w, h, strength, 0);
    for (size_t i = 0; i < flat.size(); ++i) ASSERT_EQ(out[i * 4], 123) << strength;
  }
  // A threshold above the bump's gradient leaves it alone.
  const auto held = FilterGray(bump, w, h, 5, 40);
  EXPECT_EQ(held[(4 * 9 + 4) * 4], 140);
  // Smoothing spreads the bump.
  const auto sm = FilterGray(bump, w, h, -10, 0);
  // Smoothing lowers the peak and lifts its right-hand neighbour above 100.
  EXPECT_LT(sm[(4 * 9 + 4) * 4], 140);
  EXPECT_GT(sm[(4 * 9 + 5) * 4], 100);
  const auto k = FiveRowFilter::SmoothKernel(-10);
  EXPECT_EQ(k[12], 256);
  // The kernel is 5 x 5 with its centre at index 12 worth 256. The next weight is floor(256 *
  // e^-0.5) = 155.
  EXPECT_EQ(k[13], static_cast<int>(std::floor(256 * std::exp(-0.5))));
  // Strength 0 is a copy.
  const auto copy = FilterGray(bump, w, h, 0, 0);
  EXPECT_EQ(copy[(4 * 9 + 4) * 4], 140);
}

TEST(QENFilter, SixteenBitSamplesFollowEightBit) {
  const int w = 9, h = 9;
  std::vector<int> bump(static_cast<size_t>(w * h), 100);
  bump[4 * 9 + 4] = 160;
  bump[2 * 9 + 6] = 60;
  // One strength sharpens and one smooths. The image holds a light and a dark bump so that
  // overshoot in both directions is compared.
  for (int strength : {7, -12}) {
    const auto eight = FilterGray(bump, w, h, strength, 0);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 8);
    for (size_t i = 0; i < bump.size(); ++i) {
      // Each 8-bit gray is scaled by 257. Alpha 4242 is a value no 8-bit path would produce, so
      // the test can see that alpha is carried through.
      const uint16_t v[4] = {static_cast<uint16_t>(bump[i] * 257),
                             static_cast<uint16_t>(bump[i] * 257),
                             static_cast<uint16_t>(bump[i] * 257), 4242};
      std::memcpy(&px[i * 8], v, 8);
    }
    FiveRowFilter f;
    ASSERT_TRUE(f.Configure(w, kFormatRgba, 16, strength, 0));
    ASSERT_TRUE(f.Run(px.data(), px.data(), h, w * 8, nullptr, nullptr));
    for (size_t i = 0; i < bump.size(); ++i) {
      uint16_t v[4];
      std::memcpy(v, &px[i * 8], 8);
      // Divided by 257, each 16-bit result must lie within 1.5 of the 8-bit filter's output for
      // the same pixel.
      ASSERT_NEAR(v[0] / 257.0, eight[i * 4], 1.5) << strength << " at " << i;
      ASSERT_EQ(v[3], 4242);
    }
  }
}
