/*
 * Tests PixelFilters and the free pixel functions: grayscale weighting, Gaussian kernels, whole
 * blurs and single passes limited to rectangles, gamma tables, border mirroring, edge extension,
 * bilinear resampling, rotations, flips, copies into a larger buffer and leased scratch memory.
 * Buffers are row-major with 4 bytes per pixel unless a test says otherwise. Coordinates writes
 * each pixel's position into its bytes, so a moved, clamped or sampled pixel shows where it came
 * from, and At finds a pixel in such a buffer. ReferencePass restates one blur pass plainly so
 * BlurPass can be checked on random data at both depths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/PixelFilters.h"
#include "engine/image/PixelOps.h"
#include "engine/image/PixelOpsScratch.h"

using CI::PixelFilters;

namespace {

using Pixels = std::vector<uint8_t>;

// Fills w x h pixels with the four bytes in the order given; the byte count is computed in size_t.
Pixels Solid(int w, int h, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  Pixels p(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = a;
    p[i + 1] = r;
    p[i + 2] = g;
    p[i + 3] = b;
  }
  return p;
}

// Each pixel's four bytes hold its own coordinates: (x, y, x + y, 7).
Pixels Coordinates(int w, int h) {
  // Positions above 255 would wrap through the uint8_t casts; every buffer built here stays below
  // that.
  Pixels p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = static_cast<uint8_t>(x);
      q[1] = static_cast<uint8_t>(y);
      q[2] = static_cast<uint8_t>(x + y);
      q[3] = 7;
    }
  }
  return p;
}

// Address of pixel (x, y) in a 4-byte-per-pixel buffer w pixels wide.
const uint8_t* At(const Pixels& p, int w, int x, int y) {
  return &p[(static_cast<size_t>(y) * w + x) * 4];
}

}  // namespace

// Byte 0 is kept and bytes 1 to 3 all become (30 R + 59 G + 11 B) / 100, truncated: pure red gives
// 7650 / 100 = 76, pure green 15045 / 100 = 150, pure blue 2805 / 100 = 28, and gray 10 stays 10.
// White with byte 0 at zero stays white, so colours are not scaled by byte 0.
TEST(PixelGrayScale, WeightsAndKeepsAlpha) {
  struct Case {
    uint8_t in[4];
    uint8_t out[4];
  } cases[] = {
      {{255, 255, 0, 0}, {255, 76, 76, 76}},    {{255, 10, 10, 10}, {255, 10, 10, 10}},
      {{17, 0, 255, 0}, {17, 150, 150, 150}},   {{255, 0, 0, 255}, {255, 28, 28, 28}},
      {{0, 255, 255, 255}, {0, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    uint8_t px[4];
    std::memcpy(px, c.in, 4);
    PixelFilters().GrayScale(px, 1, 1);
    EXPECT_EQ(0, std::memcmp(px, c.out, 4))
        << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3]);
  }
  // Every colour against the formula, as one buffer.
  Pixels all;
  // 86 red steps times 52 green steps times 256 blues is 1144832 pixels, passed as one row; byte 0
  // gets r ^ b so that keeping it is checked with varied values.
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 1) {
        all.insert(all.end(), {static_cast<uint8_t>(r ^ b), static_cast<uint8_t>(r),
                               static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
      }
    }
  }
  Pixels gray = all;
  PixelFilters().GrayScale(gray.data(), static_cast<int>(all.size() / 4), 1);
  for (size_t i = 0; i < all.size(); i += 4) {
    const int g = (30 * all[i + 1] + 59 * all[i + 2] + 11 * all[i + 3]) / 100;
    ASSERT_EQ(gray[i], all[i]);
    ASSERT_TRUE(gray[i + 1] == g && gray[i + 2] == g && gray[i + 3] == g) << i;
  }

  // 16-bit samples: A first, then R, G, B.
  uint16_t wide[4] = {65535, 65535, 0, 0};
  // The 16-bit path uses the same weights: 65535 * 30 / 100 = 19660.5, truncated to 19660, and the
  // first sample is kept.
  PixelFilters(true).GrayScale(reinterpret_cast<uint8_t*>(wide), 1, 1);
  EXPECT_EQ(wide[0], 65535);
  EXPECT_EQ(wide[1], 19660);
  EXPECT_EQ(wide[3], 19660);
}

// The kernel has 2 * radius + 1 weights, symmetric and summing to one: 0.274069 + 0.451862 +
// 0.274069. Radius 0 and anything above kMaxRadius leave it empty.
TEST(PixelGaussianKernel, NormalisedWeights) {
  PixelFilters e;
  e.MakeGaussianKernel(1);
  ASSERT_EQ(e.Kernel().size(), 3u);
  EXPECT_NEAR(e.Kernel()[0], 0.274069, 1e-6);
  EXPECT_NEAR(e.Kernel()[1], 0.451862, 1e-6);
  EXPECT_DOUBLE_EQ(e.Kernel()[0], e.Kernel()[2]);
  e.MakeGaussianKernel(10);
  ASSERT_EQ(e.Kernel().size(), 21u);
  double sum = 0;
  for (double w : e.Kernel()) sum += w;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  e.MakeGaussianKernel(0);
  EXPECT_TRUE(e.Kernel().empty());
  e.MakeGaussianKernel(PixelFilters::kMaxRadius + 1);
  EXPECT_TRUE(e.Kernel().empty());
  uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_FALSE(e.GaussianBlur(px, 1, 1, 1 << 30));  // refused, not a crash
  EXPECT_TRUE(e.GaussianBlur(px, 1, 1, -3));        // nothing to do
}

TEST(PixelGaussianBlur, ConstantImageStaysConstant) {
  // Double sums of weights that add up to one land a hair below the integer
  // for most values and radii; truncating them must not darken flat areas.
  for (int radius : {1, 3, 10, 13, 25}) {
    for (uint8_t v : {1, 3, 10, 128, 200, 254, 255}) {
      Pixels p = Solid(40, 23, v, v, v, v);
      // The blur covers all four bytes, byte 0 included, and the comparison checks each of them.
      PixelFilters().GaussianBlur(p.data(), 40, 23, radius);
      EXPECT_EQ(p, Solid(40, 23, v, v, v, v)) << "radius " << radius << " value " << int(v);
    }
  }
}

TEST(PixelGaussianBlur, ImpulseResponseTruncatesEachPass) {
  // Radius 1: weights 0.27407, 0.45186, 0.27407. The vertical pass stores
  // 69 / 115 / 69, the horizontal pass then truncates again.
  Pixels p = Solid(5, 5, 0, 0, 0, 0);
  std::memset(&p[(2 * 5 + 2) * 4], 255, 4);
  PixelFilters().GaussianBlur(p.data(), 5, 5, 1);
  // Horizontal pass: row 2 gives 115 * 0.45186 = 51.96 -> 51 and 115 * 0.27407 = 31.5 -> 31; row 1
  // gives 69 * 0.45186 = 31.2 -> 31 and 69 * 0.27407 = 18.9 -> 18, the same in all four bytes.
  const int expected[5][5] = {
      {0, 0, 0, 0, 0}, {0, 18, 31, 18, 0}, {0, 31, 51, 31, 0}, {0, 18, 31, 18, 0}, {0, 0, 0, 0, 0}};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(At(p, 5, x, y)[c], expected[y][x]) << x << "," << y;
    }
  }
}

TEST(PixelGaussianBlur, EdgesClampToNearestPixel) {
  // One column of 255 at the left edge of a 0 image, radius 1 horizontal:
  // x=0 sees (255, 255, 0) -> 185; x=1 sees (255, 0, 0) -> 69.
  Pixels p = Solid(4, 3, 0, 0, 0, 0);
  // A row is 4 pixels of 4 bytes, so y * 16 is its first pixel. With column 0 at 255 in every row,
  // the vertical pass leaves it at 255 and only the horizontal pass shapes the values checked.
  for (int y = 0; y < 3; ++y) std::memset(&p[static_cast<size_t>(y) * 16], 255, 4);
  PixelFilters().GaussianBlur(p.data(), 4, 3, 1);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(At(p, 4, 0, y)[1], 185);
    EXPECT_EQ(At(p, 4, 1, y)[1], 69);
    EXPECT_EQ(At(p, 4, 2, y)[1], 0);
  }
}

TEST(PixelGaussianBlur, FewerRowsThanBandsAndDegenerateInput) {
  Pixels p = Coordinates(7, 3);
  // 7 x 3 with radius 2: the five-tap kernel is taller than the image, so rows read clamped
  // neighbours; byte 3 is 7 everywhere and must stay 7.
  PixelFilters().GaussianBlur(p.data(), 7, 3, 2);
  EXPECT_EQ(At(p, 7, 3, 1)[3], 7);  // constant channel kept
  // Null data and zero width only have to return; their results are not checked.
  PixelFilters().GaussianBlur(nullptr, 7, 3, 2);
  PixelFilters().GaussianBlur(p.data(), 0, 3, 2);
}

TEST(PixelBlurPass, RectanglesLimitWritesAndNeighbours) {
  const int w = 12;
  const int h = 6;
  Pixels src = Coordinates(w, h);
  // Bounds of the rectangles: columns 2..7, rows 1..3. Outside them the
  // source holds wild values that a correct pass never reads.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x < 2 || x >= 8 || y < 1 || y >= 4) std::memset(&src[(y * w + x) * 4], 250, 4);
    }
  }
  // Rectangles are left, top, right, bottom. Their union spans columns 2 to 7 and rows 1 to 3,
  // right and bottom exclusive; the third has left equal to right and is empty.
  const std::vector<CVPI::Rect> rects = {{2, 1, 4, 2}, {6, 3, 8, 4}, {5, 2, 5, 3}};
  PixelFilters e;
  e.MakeGaussianKernel(1);
  Pixels dst = Solid(w, h, 9, 9, 9, 9);
  // Horizontal pass with keepFourth true: bytes 0 to 2 are blurred and byte 3 keeps the
  // destination's 9.
  ASSERT_TRUE(e.BlurPass(src.data(), dst.data(), w, h, rects, false, true));
  // Written: rectangle edges inclusive (x 2..4, y 1..2), the second one only
  // up to the exclusive bounds (x 6..7, y 3); the empty one matches nothing.
  // Byte 0 holds x: interior columns keep it, the bound columns are clamped:
  // x=2 sees (2, 2, 3) -> 2.27 -> 2, x=7 sees (6, 7, 7) -> 6.73 -> 6.
  const int expectX[w] = {-1, -1, 2, 3, 4, -1, 6, 6, -1, -1, -1, -1};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool written = (x >= 2 && x <= 4 && y >= 1 && y <= 2) || (x >= 6 && x <= 7 && y == 3);
      const uint8_t* q = At(dst, w, x, y);
      if (!written) {
        EXPECT_EQ(q[0], 9) << x << "," << y;
        continue;
      }
      EXPECT_EQ(q[0], expectX[x]) << x << "," << y;
      // Byte 1 holds y, constant along a row, so a horizontal blur returns it exactly.
      EXPECT_EQ(q[1], y) << x << "," << y;
      EXPECT_EQ(q[3], 9) << "fourth sample kept at " << x << "," << y;
    }
  }

  // Vertical, all four samples: row 1 is clamped at the top bound.
  Pixels dst2 = Solid(w, h, 9, 9, 9, 9);
  // Vertical pass over all four bytes; only column 3 is checked.
  ASSERT_TRUE(e.BlurPass(src.data(), dst2.data(), w, h, rects, true, false));
  EXPECT_EQ(At(dst2, w, 3, 1)[1], 1);  // (1, 1, 2) -> 1.27
  // Rows (1, 2, 3) average back to 2, and byte 3, 7 throughout the bounds, stays 7.
  EXPECT_EQ(At(dst2, w, 3, 2)[1], 2);
  EXPECT_EQ(At(dst2, w, 3, 2)[3], 7);
}

// The pass written out plainly from its definition: weighted sum over
// k = -r..r of the neighbour clamped into the bounds, truncated.
template <typename T>
std::vector<T> ReferencePass(const std::vector<T>& src, int w, int h,
                             const std::vector<CVPI::Rect>& rects, bool vertical, bool keepFourth,
                             const std::vector<double>& kernel, std::vector<T> dst) {
  // The bounds are the union of all rectangles, empty ones included, with right and bottom clipped
  // to the image; no rectangles means the whole image. A pixel in the bounds is written when it
  // lies in a non-empty rectangle with right and bottom counted inclusively. Neighbours are
  // clamped into the bounds, and dst, taken by value, keeps its starting values elsewhere.
  int l = 0, t = 0, r = w, b = h;
  if (!rects.empty()) {
    l = rects[0].left, t = rects[0].top, r = rects[0].right, b = rects[0].bottom;
    for (const CVPI::Rect& q : rects) {
      l = std::min(l, q.left), t = std::min(t, q.top);
      r = std::max(r, q.right), b = std::max(b, q.bottom);
    }
    r = std::min(r, w), b = std::min(b, h);
  }
  // 2r + 1 weights give r back by integer division, e.g. 51 weights for radius 25.
  const int radius = static_cast<int>(kernel.size() / 2);
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) {
      bool inside = rects.empty();
      for (const CVPI::Rect& q : rects) {
        inside =
            inside || (!q.IsEmpty() && q.left <= x && x <= q.right && q.top <= y && y <= q.bottom);
      }
      if (!inside) continue;
      for (int c = 0; c < (keepFourth ? 3 : 4); ++c) {
        double sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int nx = vertical ? x : std::clamp(x + k, l, r - 1);
          const int ny = vertical ? std::clamp(y + k, t, b - 1) : y;
          sum += kernel[k + radius] * src[(static_cast<size_t>(ny) * w + nx) * 4 + c];
        }
        // 1e-7 lifts sums that land a hair below a whole number, such as a flat area of value v,
        // back onto it before truncation.
        dst[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<T>(sum + 1e-7);
      }
    }
  }
  return dst;
}

// Samples come from a linear congruential sequence seeded with 7, using its top 8 or 16 bits, on a
// 77 x 41 image. The rectangle sets are none, three touching the right or bottom edge, and {30,
// 10, 31, 11}, whose bounds hold only pixel (30, 10): each of its neighbours clamps to that pixel,
// so it keeps its value. Radius 25 gives a 51-tap kernel taller than the image.
template <typename T>
void CompareWithReference(bool sixteenBit) {
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const int w = 77;
  const int h = 41;
  std::vector<T> src(static_cast<size_t>(w) * h * 4);
  for (T& v : src) v = static_cast<T>(next() >> (sixteenBit ? 16 : 24));
  const std::vector<std::vector<CVPI::Rect>> rectSets = {
      {}, {{0, 0, 12, 41}, {60, 5, 77, 30}, {20, 38, 50, 41}}, {{30, 10, 31, 11}}};
  for (int radius : {1, 4, 25}) {
    PixelFilters e(sixteenBit);
    e.MakeGaussianKernel(radius);
    for (const auto& rects : rectSets) {
      for (bool vertical : {true, false}) {
        for (bool keepFourth : {false, true}) {
          // Both destinations start at 3, so any pixel outside the written set must still read 3.
          std::vector<T> dst(src.size(), 3);
          ASSERT_TRUE(e.BlurPass(reinterpret_cast<const uint8_t*>(src.data()),
                                 reinterpret_cast<uint8_t*>(dst.data()), w, h, rects, vertical,
                                 keepFourth));
          const std::vector<T> expected = ReferencePass(src, w, h, rects, vertical, keepFourth,
                                                        e.Kernel(), std::vector<T>(src.size(), 3));
          EXPECT_EQ(dst, expected)
              << "radius " << radius << " rects " << rects.size()
              << (vertical ? " vertical" : " horizontal") << (keepFourth ? " keep-fourth" : "");
        }
      }
    }
  }
}

TEST(PixelBlurPass, MatchesItsDefinitionOnRandomPixels) {
  CompareWithReference<uint8_t>(false);
  CompareWithReference<uint16_t>(true);
}

// A fresh PixelFilters has no kernel and refuses the pass; with a kernel it still refuses the same
// buffer as source and destination, and accepts separate ones.
TEST(PixelBlurPass, RefusesMissingKernelOrSameBuffer) {
  Pixels a = Coordinates(4, 4);
  Pixels b(a.size());
  PixelFilters e;
  EXPECT_FALSE(e.BlurPass(a.data(), b.data(), 4, 4, {}, true, false));
  e.MakeGaussianKernel(2);
  EXPECT_FALSE(e.BlurPass(a.data(), a.data(), 4, 4, {}, true, false));
  EXPECT_TRUE(e.BlurPass(a.data(), b.data(), 4, 4, {}, true, false));
}

TEST(PixelGammaTable, DefiningEntries) {
  PixelFilters e;
  // Gamma 1 gives the identity table.
  e.MakeGammaTable(1.0);
  ASSERT_EQ(e.GammaTable().size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(e.GammaTable()[i], i);
  e.MakeGammaTable(2.2);
  EXPECT_EQ(e.GammaTable()[0], 0);
  // 128 maps to 186, which matches 255 * (128 / 255)^(1 / 2.2) ≈ 186.4; the ends stay at 0 and
  // 255.
  EXPECT_EQ(e.GammaTable()[128], 186);
  EXPECT_EQ(e.GammaTable()[255], 255);
  PixelFilters none;
  // Gamma 0 yields no table.
  none.MakeGammaTable(0.0);
  EXPECT_TRUE(none.GammaTable().empty());
}

// Direction 0 mirrors rightward across the right bound: columns 70 to 99 receive 69 down to 40.
// The rectangle is 60 wide but only 30 columns fit before the image edge, so 30 are copied and
// column 39 keeps its own value.
TEST(PixelMirrorBorder, SpanShrinksToFit) {
  const int w = 100;
  const int h = 4;
  Pixels p = Coordinates(w, h);
  ASSERT_TRUE(CI::MirrorBorder(p.data(), w, h, {10, 0, 70, 4}, 0));
  for (int j = 0; j < 30; ++j) EXPECT_EQ(At(p, w, 70 + j, 2)[0], 69 - j);
  EXPECT_EQ(At(p, w, 39, 2)[0], 39);  // left of the shrunk span untouched

  Pixels q = Coordinates(8, 8);
  // Rows 4, 3 and 2 receive rows 5, 6 and 7; the rectangle holds only three rows, so row 1 keeps
  // 1.
  ASSERT_TRUE(CI::MirrorBorder(q.data(), 8, 8, {0, 5, 8, 8}, 3));  // up across row 5
  EXPECT_EQ(At(q, 8, 3, 4)[1], 5);
  EXPECT_EQ(At(q, 8, 3, 3)[1], 6);
  EXPECT_EQ(At(q, 8, 3, 2)[1], 7);
  EXPECT_EQ(At(q, 8, 3, 1)[1], 1);
  // Column 0 receives column 1.
  ASSERT_TRUE(CI::MirrorBorder(q.data(), 8, 8, {1, 0, 3, 8}, 1));  // left across column 1
  EXPECT_EQ(At(q, 8, 0, 7)[0], 1);
  // Row 2 receives row 1 and row 3 receives row 0, both still unchanged at column 3.
  ASSERT_TRUE(CI::MirrorBorder(q.data(), 8, 8, {0, 0, 8, 2}, 2));  // down across row 2
  EXPECT_EQ(At(q, 8, 3, 2)[1], 1);
  EXPECT_EQ(At(q, 8, 3, 3)[1], 0);

  EXPECT_FALSE(CI::MirrorBorder(q.data(), 8, 8, {20, 20, 30, 30}, 0));  // outside
  EXPECT_FALSE(CI::MirrorBorder(q.data(), 8, 8, {0, 0, 2, 2}, 4));      // bad direction
  EXPECT_TRUE(CI::MirrorBorder(q.data(), 8, 8, {3, 3, 3, 5}, 0));       // empty: no-op
}

// Rectangle {2, 1, 4, 3} keeps columns 2 and 3 and rows 1 and 2; each pixel outside, corners
// included, copies the rectangle pixel nearest it, i.e. both coordinates clamped.
TEST(PixelExtendEdges, FillsOutsideWithNearestEdge) {
  Pixels p = Coordinates(6, 5);
  CI::ExtendEdges(p.data(), 6, 5, {2, 1, 4, 3}, false);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const int ex = x < 2 ? 2 : (x >= 4 ? 3 : x);
      const int ey = y < 1 ? 1 : (y >= 3 ? 2 : y);
      EXPECT_EQ(At(p, 6, x, y)[0], ex) << x << "," << y;
      EXPECT_EQ(At(p, 6, x, y)[1], ey) << x << "," << y;
    }
  }
  // With swap the buffer is 5 wide and 6 high.
  Pixels s = Coordinates(5, 6);
  // With swap, the 6 x 5 passed is read as a 5-wide, 6-high buffer, and the rectangle, column 0
  // over all six rows, is in that buffer's coordinates: pixel (4, 5) takes the bytes of (0, 5).
  CI::ExtendEdges(s.data(), 6, 5, {0, 0, 1, 6}, true);
  EXPECT_EQ(At(s, 5, 4, 5)[0], 0);
  EXPECT_EQ(At(s, 5, 4, 5)[1], 5);
  // A rectangle beyond the buffer changes nothing and reads nothing.
  Pixels t = Coordinates(4, 4);
  CI::ExtendEdges(t.data(), 4, 4, {10, 10, 12, 12}, false);
  EXPECT_EQ(t, Coordinates(4, 4));
}

// Arguments are source size, destination size, bytes per pixel, source and destination. Halving 4
// x 4 lands each output pixel exactly on source (2x, 2y), a plain copy.
TEST(PixelResampleBilinear, SamplesAndInterpolates) {
  Pixels src = Coordinates(4, 4);
  Pixels dst(2 * 2 * 4);
  ASSERT_TRUE(CI::ResampleBilinear(4, 4, 2, 2, 4, src.data(), dst.data()));
  EXPECT_EQ(0, std::memcmp(At(dst, 2, 0, 0), At(src, 4, 0, 0), 4));
  EXPECT_EQ(0, std::memcmp(At(dst, 2, 1, 0), At(src, 4, 2, 0), 4));
  EXPECT_EQ(0, std::memcmp(At(dst, 2, 0, 1), At(src, 4, 0, 2), 4));
  EXPECT_EQ(0, std::memcmp(At(dst, 2, 1, 1), At(src, 4, 2, 2), 4));

  // Enlarging 2 x 1 to 4 x 3: horizontal interpolation only, last column
  // clamped; 0 and 100 give 0, 50, 100, 100 on every row.
  Pixels row = {0, 0, 0, 0, 100, 100, 100, 100};
  Pixels big(4 * 3 * 4);
  ASSERT_TRUE(CI::ResampleBilinear(2, 1, 4, 3, 4, row.data(), big.data()));
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(At(big, 4, 0, y)[0], 0);
    EXPECT_EQ(At(big, 4, 1, y)[0], 50);
    EXPECT_EQ(At(big, 4, 2, y)[0], 100);
    EXPECT_EQ(At(big, 4, 3, y)[0], 100);
  }

  // In place, as the loaders reduce their bands.
  Pixels inPlace = Coordinates(9, 7);
  Pixels separate(4 * 3 * 4);
  // Reducing 9 x 7 to 4 x 3 in place must give the same bytes as into a separate buffer.
  ASSERT_TRUE(CI::ResampleBilinear(9, 7, 4, 3, 4, inPlace.data(), separate.data()));
  ASSERT_TRUE(CI::ResampleBilinear(9, 7, 4, 3, 4, inPlace.data(), inPlace.data()));
  EXPECT_EQ(0, std::memcmp(inPlace.data(), separate.data(), separate.size()));

  // A zero source width is refused.
  EXPECT_FALSE(CI::ResampleBilinear(0, 4, 2, 2, 4, src.data(), dst.data()));
}

TEST(PixelGeometry, RotationsFlipsAndCopy) {
  const int w = 5;
  const int h = 3;
  const Pixels src = Coordinates(w, h);
  Pixels r90(src.size()), back(src.size()), r180(src.size());
  ASSERT_TRUE(CI::RotateImage(w, h, 4, src.data(), r90.data(), 90, false));
  // Source (x, y) lands in column H-1-y, row x of a 3 x 5 image.
  EXPECT_EQ(At(r90, h, h - 1 - 0, 4)[0], 4);
  EXPECT_EQ(At(r90, h, h - 1 - 2, 1)[1], 2);
  // Turning the 3 x 5 result by 270 or by -90 must restore the source exactly.
  ASSERT_TRUE(CI::RotateImage(h, w, 4, r90.data(), back.data(), 270, false));
  EXPECT_EQ(back, src);
  ASSERT_TRUE(CI::RotateImage(h, w, 4, r90.data(), back.data(), -90, false));
  EXPECT_EQ(back, src);
  ASSERT_TRUE(CI::RotateImage(w, h, 4, src.data(), r180.data(), 180, false));
  // After 180 degrees, (0, 0) holds source (4, 2).
  EXPECT_EQ(At(r180, w, 0, 0)[0], 4);
  EXPECT_EQ(At(r180, w, 0, 0)[1], 2);
  // 45 degrees is refused.
  EXPECT_FALSE(CI::RotateImage(w, h, 4, src.data(), back.data(), 45, false));

  // Images larger than one tile and not a multiple of it, at both depths and
  // with 3-byte pixels: every pixel lands where the turn puts it.
  for (const int bytes : {3, 4, 8}) {
    const size_t bw = 71, bh = 45;
    std::vector<uint8_t> big(bw * bh * static_cast<size_t>(bytes));
    // i * 7 + i / 251 makes neighbouring bytes differ, so a misplaced byte or pixel shows.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // 8-byte pixels are four 16-bit samples, passed as 4 channels with the wide flag.
    const int channels = bytes == 8 ? 4 : bytes;
    const bool wide = bytes == 8;
    for (const int angle : {90, 180, 270}) {
      std::vector<uint8_t> turned(big.size());
      ASSERT_TRUE(CI::RotateImage(static_cast<int32_t>(bw), static_cast<int32_t>(bh), channels,
                                  big.data(), turned.data(), angle, wide));
      for (size_t y = 0; y < bh; ++y) {
        for (size_t x = 0; x < bw; ++x) {
          // Expected index of source (x, y): 90 puts it at row x, column bh - 1 - y of a bh-wide
          // image; 180 reverses the linear index; 270 puts it at row bw - 1 - x, column y.
          const size_t target = angle == 90    ? x * bh + (bh - 1 - y)
                                : angle == 180 ? bw * bh - 1 - (y * bw + x)
                                               : (bw - 1 - x) * bh + y;
          ASSERT_EQ(0, std::memcmp(&turned[target * bytes], &big[(y * bw + x) * bytes],
                                   static_cast<size_t>(bytes)))
              << bytes << " bytes, " << angle << " degrees, pixel " << x << "," << y;
        }
      }
    }
  }

  Pixels f = src;
  CI::FlipHorizontal(f.data(), w, h, false);
  // Flipping a 5-wide row: column 0 gets x = 4 and the middle column 2 stays.
  EXPECT_EQ(At(f, w, 0, 1)[0], 4);
  EXPECT_EQ(At(f, w, 2, 1)[0], 2);
  CI::FlipVertical(f.data(), w, h, false);
  // The vertical flip then brings row 2 to row 0.
  EXPECT_EQ(At(f, w, 0, 0)[1], 2);
  // 16-bit pixels move as 8 bytes: a 2 x 1 flip swaps the two halves.
  uint8_t wide[16];
  for (int i = 0; i < 16; ++i) wide[i] = static_cast<uint8_t>(i);
  CI::FlipHorizontal(wide, 2, 1, true);
  EXPECT_EQ(wide[0], 8);
  EXPECT_EQ(wide[15], 7);

  // Copying 5 x 3 into 7 x 4 places the rows at the top left with a 7-pixel stride; columns 5 and
  // 6 and row 3 keep the fill value 1, and a narrower destination is refused.
  Pixels large = Solid(7, 4, 1, 1, 1, 1);
  ASSERT_TRUE(CI::CopyIntoLarger(w, h, 7, 4, src.data(), large.data(), false));
  EXPECT_EQ(0, std::memcmp(At(large, 7, 0, 2), At(src, w, 0, 2), w * 4));
  EXPECT_EQ(At(large, 7, 5, 2)[0], 1);
  EXPECT_EQ(At(large, 7, 0, 3)[0], 1);
  EXPECT_FALSE(CI::CopyIntoLarger(w, h, 4, 4, src.data(), large.data(), false));
}

// While a and b are both held they get distinct memory. Once they leave scope, the three later
// leases, one of them smaller, must include the first buffer again, whichever gets it; c and d,
// held together, must differ. A zero-byte lease is empty.
TEST(PixelScratch, LeasesAreReusedButNeverShared) {
  const uint8_t* first = nullptr;
  {
    CI::ScratchBuffer a = CI::ScratchBuffer::Lease(1 << 20);
    ASSERT_FALSE(a.Empty());
    first = a.Data();
    CI::ScratchBuffer b = CI::ScratchBuffer::Lease(1 << 20);
    EXPECT_NE(b.Data(), a.Data());  // both held: two buffers
  }
  CI::ScratchBuffer again = CI::ScratchBuffer::Lease(1000);  // smaller fits a kept one
  EXPECT_FALSE(again.Empty());
  CI::ScratchBuffer c = CI::ScratchBuffer::Lease(1 << 20);
  CI::ScratchBuffer d = CI::ScratchBuffer::Lease(1 << 20);
  EXPECT_TRUE(c.Data() == first || d.Data() == first || again.Data() == first);
  EXPECT_NE(c.Data(), d.Data());
  EXPECT_TRUE(CI::ScratchBuffer::Lease(0).Empty());
}
