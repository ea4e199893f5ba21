/*
 * Tests the pixel pipeline built around ColorTransformer: layout helpers, band splitting, layout
 * and depth conversion, the 16-to-8-bit dither, and two transformer classes, one based on Little
 * CMS and one on the system path. Make applies bit depths, then pixel types, then profiles, and
 * returns nullptr as soon as one setter refuses. Reference runs a single direct Little CMS call
 * over a whole buffer. The expectations compared against it include the following. The Little CMS
 * path keeps alpha and honours black-point compensation. The system path writes maximum alpha and
 * ignores compensation. Matching profile descriptions only reorder channels. 16-bit input to 8
 * bits is dithered with a seed drawn from std::rand.
 */
#include "engine/color/ColorTransformer.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/color/LittleCMSColorTransformer.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/color/RowBands.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

using namespace testsupport::icc;

namespace {

// Copies the values' in-memory bytes, so each sample is in host byte order, the same way the
// 16-bit tests build their buffers.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> out(values.size() * 2);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// A reproducible image with every channel varying.
std::vector<uint8_t> Pattern(std::size_t bytes) {
  // Fixed seed, so every call of the same size gives the same bytes.
  std::vector<uint8_t> out(bytes);
  uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// What Little CMS itself gives for the whole buffer in one call.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& srcProfile,
                               const std::vector<uint8_t>& dstProfile, cmsUInt32Number inFormat,
                               cmsUInt32Number outFormat, int iccIntent, cmsUInt32Number flags,
                               const std::vector<uint8_t>& pixels, std::size_t outBytes) {
  // There are no error checks here, since the profiles are the known test ones. The output is
  // prefilled with 0xFF.
  cmsHPROFILE s = cmsOpenProfileFromMem(srcProfile.data(), srcProfile.size());
  cmsHPROFILE d = cmsOpenProfileFromMem(dstProfile.data(), dstProfile.size());
  cmsHTRANSFORM t = cmsCreateTransform(s, inFormat, d, outFormat, iccIntent, flags);
  std::vector<uint8_t> out(outBytes, 0xFF);
  // Pixel count is taken from the output format: bytes per sample times (channels plus extra
  // channels). For TYPE_RGBA_8 that is 1 × (3 + 1) = 4, so 14800 bytes give 3700 pixels.
  const std::size_t pixelsCount =
      outBytes / (T_BYTES(outFormat) * (T_CHANNELS(outFormat) + T_EXTRA(outFormat)));
  cmsDoTransform(t, pixels.data(), out.data(), static_cast<cmsUInt32Number>(pixelsCount));
  cmsDeleteTransform(t);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
  return out;
}

// Callers treat a null result as "rejected", so a false check of the pointer means that some
// setter refused.
template <typename T>
std::unique_ptr<ColorTransformer> Make(int inType, int outType, int inDepth, int outDepth,
                                       const std::vector<uint8_t>& src,
                                       const std::vector<uint8_t>& dst, int intent, bool bpc) {
  auto t = std::make_unique<T>();
  if (!t->SetBitDepths(inDepth, outDepth) || !t->SetPixelTypes(inType, outType) ||
      !t->SetProfiles(src.data(), src.size(), dst.data(), dst.size(), intent, bpc))
    return nullptr;
  return t;
}

}  // namespace

TEST(PixelLayout, SizesIntentsAndBands) {
  // Unknown types such as 0 and 7 give 0 bytes per pixel, not an error.
  EXPECT_EQ(BytesPerPixel(PixelType::kRGB, 8), 3);
  EXPECT_EQ(BytesPerPixel(PixelType::kBGRA, 16), 8);
  EXPECT_EQ(BytesPerPixel(PixelType::kGray, 16), 2);
  EXPECT_EQ(BytesPerPixel(0, 8), 0);
  EXPECT_EQ(BytesPerPixel(7, 8), 0);

  // Engine intent 1 maps to ICC 2 and 2 maps to ICC 1; 0 and 3 map to themselves. Out-of-range
  // values such as 7 and -1 fall back to 0.
  const int intents[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {7, 0}, {-1, 0}};
  for (const auto& [engine, icc] : intents) EXPECT_EQ(MapRenderingIntent(engine), icc) << engine;

  // 5 x 3: three bands of one row; 100 rows: 16 bands of 6 or 7 rows.
  ASSERT_EQ(BandCount(3), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BandStartRow(3, 3, i + 1) - BandStartRow(3, 3, i), 1);
  // 100 rows in 16 bands is 6.25 rows per band, so the bands hold 4 × 7 + 12 × 6 = 100 rows.
  // BandStartRow at index 16 must land exactly on the last row.
  ASSERT_EQ(BandCount(100), 16);
  EXPECT_EQ(BandStartRow(100, 16, 0), 0);
  EXPECT_EQ(BandStartRow(100, 16, 16), 100);
  for (int i = 0; i < 16; ++i) {
    int rows = BandStartRow(100, 16, i + 1) - BandStartRow(100, 16, i);
    EXPECT_TRUE(rows == 6 || rows == 7) << i;
  }
  EXPECT_EQ(BandCount(0), 0);
}

// Widening from 8 to 16 bits multiplies by 257 (2 becomes 514). Narrowing keeps the high byte
// without rounding (0x8001 becomes 0x80), alpha included. A missing alpha becomes the maximum
// value.
TEST(PixelLayout, ConvertsBetweenLayoutsAndDepths) {
  struct Case {
    const char* name;
    int inType, inDepth;
    std::vector<uint8_t> in;
    int outType, outDepth;
    std::vector<uint8_t> out;
  } cases[] = {
      {"RGB 8 -> RGBA 16 writes alpha 65535",
       PixelType::kRGB,
       8,
       {1, 2, 255},
       PixelType::kRGBA,
       16,
       Words({257, 514, 65535, 65535})},
      {"ARGB -> BGRA", PixelType::kARGB, 8, {9, 1, 2, 3}, PixelType::kBGRA, 8, {3, 2, 1, 9}},
      {"BGRA -> RGB drops alpha", PixelType::kBGRA, 8, {3, 2, 1, 9}, PixelType::kRGB, 8, {1, 2, 3}},
      {"RGBA 16 -> ARGB 8 keeps high bytes",
       PixelType::kRGBA,
       16,
       Words({0x1234, 0xABCD, 0x00FF, 0x8000}),
       PixelType::kARGB,
       8,
       {0x80, 0x12, 0xAB, 0x00}},
      {"Gray -> RGBA replicates",
       PixelType::kGray,
       8,
       {77},
       PixelType::kRGBA,
       8,
       {77, 77, 77, 255}},
      // R = trunc((1 - min(1, C/m (1 - k) + k)) m) with k = K/m.
      {"CMYK -> RGB", PixelType::kCMYK, 8, {0, 255, 51, 102}, PixelType::kRGB, 8, {153, 0, 122}},
      {"CMYK 8 -> CMYK 16",
       PixelType::kCMYK,
       8,
       {0, 1, 128, 255},
       PixelType::kCMYK,
       16,
       Words({0, 257, 32896, 65535})},
      {"same layout copies", PixelType::kRGBA, 8, {5, 6, 7, 8}, PixelType::kRGBA, 8, {5, 6, 7, 8}},
      {"RGBA 16 -> RGBA 8 keeps high bytes, alpha too",
       PixelType::kRGBA,
       16,
       Words({0x1234, 0xABCD, 0x00FF, 0x8001}),
       PixelType::kRGBA,
       8,
       {0x12, 0xAB, 0x00, 0x80}},
      {"RGB 8 -> RGB 16",
       PixelType::kRGB,
       8,
       {0, 1, 255},
       PixelType::kRGB,
       16,
       Words({0, 257, 65535})},
      {"ARGB 8 -> ARGB 16 keeps alpha",
       PixelType::kARGB,
       8,
       {9, 1, 2, 3},
       PixelType::kARGB,
       16,
       Words({2313, 257, 514, 771})},
  };
  for (const Case& c : cases) {
    // Prefilled with 0xEE so that a byte the conversion fails to write shows up as a mismatch.
    std::vector<uint8_t> out(c.out.size(), 0xEE);
    ASSERT_TRUE(
        ConvertPixelLayout(c.in.data(), c.inType, c.inDepth, 1, out.data(), c.outType, c.outDepth))
        << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  // These pairs must be refused, including gray to gray, although it keeps the same layout.
  const int unsupported[][2] = {{PixelType::kRGB, PixelType::kCMYK},
                                {PixelType::kRGBA, PixelType::kGray},
                                {PixelType::kGray, PixelType::kCMYK},
                                {PixelType::kCMYK, PixelType::kGray},
                                {PixelType::kGray, PixelType::kGray}};
  uint8_t in[8] = {}, out[8] = {};
  for (const auto& [from, to] : unsupported)
    EXPECT_FALSE(ConvertPixelLayout(in, from, 8, 1, out, to, 8)) << from << "->" << to;
}

// The output must equal one sequential run of the generator over every pixel. Any split into
// ranges must therefore start each range with the state the sequential run would have reached
// there.
TEST(Dither, MatchesTheSequentialGeneratorOverParallelRanges) {
  // Enough pixels that the work is split into ranges that start mid-sequence.
  const std::size_t pixels = 200003;
  const int channels = 3;
  std::vector<uint16_t> in(pixels * channels);
  // Multiplying by an odd constant in a 16-bit sample spreads values over the whole range, so both
  // high and low bytes vary.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 7919u);
  std::vector<uint8_t> out(in.size());
  const uint32_t seed = 0xC0FFEEu;
  DitherTo8Bits(in.data(), pixels, channels, seed, out.data());

  uint32_t state = seed;
  std::size_t mismatches = 0;
  for (std::size_t p = 0; p < pixels; ++p) {
    // One state step per pixel, shared by all its channels.
    state = state * 48828125u + 1u;
    for (int c = 0; c < channels; ++c) {
      uint32_t v = in[p * channels + c];
      // The top 8 bits of the state give noise r from 0 to 255. The result is (v + r - v/256) >>
      // 8, which stays within 8 bits because v - v/256 is at most 65280.
      if (out[p * channels + c] != static_cast<uint8_t>((v + (state >> 24) - v / 256) >> 8))
        ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// For v = 257k, v + r - v/256 = 256k + r with r < 256, so shifting right by 8 gives back k
// whatever the seed.
TEST(Dither, WidenedEightBitValuesComeBackExactly) {
  std::vector<uint16_t> in;
  for (uint32_t k = 0; k < 256; ++k) in.push_back(static_cast<uint16_t>(k * 257));
  std::vector<uint8_t> out(in.size());
  for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 987654321u}) {
    DitherTo8Bits(in.data(), in.size(), 1, seed, out.data());
    for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], k) << "seed " << seed;
  }
}

class Transformers : public ::testing::Test {
 protected:
  std::vector<uint8_t> srgb_ = SRGBProfile("test sRGB");
  std::vector<uint8_t> wide_ = WideRGBProfile("test wide RGB");
};

// Depths other than 8 or 16, pixel types 0 and 7, and null, empty or unparsable profiles are all
// refused. HasTransform stays false until a valid pair of profiles is set.
TEST_F(Transformers, RejectBadSettingsAndArguments) {
  LittleCMSColorTransformer t;
  EXPECT_FALSE(t.SetBitDepths(8, 12));
  EXPECT_FALSE(t.SetBitDepths(0, 8));
  EXPECT_FALSE(t.SetPixelTypes(0, 2));
  EXPECT_FALSE(t.SetPixelTypes(2, 7));
  ASSERT_TRUE(t.SetBitDepths(8, 8));
  ASSERT_TRUE(t.SetPixelTypes(PixelType::kRGBA, PixelType::kRGBA));
  EXPECT_FALSE(t.SetProfiles(nullptr, 10, wide_.data(), wide_.size(), 0, false));
  EXPECT_FALSE(t.SetProfiles(srgb_.data(), 0, wide_.data(), wide_.size(), 0, false));
  std::vector<uint8_t> garbage(200, 7);
  EXPECT_FALSE(t.SetProfiles(garbage.data(), garbage.size(), wide_.data(), wide_.size(), 0, false));
  EXPECT_FALSE(t.HasTransform());
  ASSERT_TRUE(t.SetProfiles(srgb_.data(), srgb_.size(), wide_.data(), wide_.size(), 0, false));
  EXPECT_TRUE(t.HasTransform());

  // Pixel types that do not fit the profiles' colour spaces.
  EXPECT_FALSE(Make<LittleCMSColorTransformer>(PixelType::kCMYK, PixelType::kRGBA, 8, 8, srgb_,
                                               wide_, 0, false));
  EXPECT_FALSE(Make<OSDependColorTransformer>(PixelType::kCMYK, PixelType::kRGBA, 8, 8, srgb_,
                                              wide_, 0, false));

  // 4 × 4 RGBA pixels at 8 bits need exactly 64 bytes.
  std::vector<uint8_t> src(4 * 4 * 4, 9), dst(src.size());
  // In-place use, null input, zero size, zero width, negative height and a buffer one byte short
  // must all fail; only the exact case succeeds.
  EXPECT_FALSE(t.Transform(src.data(), src.size(), 4, 4, src.data()));  // same buffer
  EXPECT_FALSE(t.Transform(nullptr, src.size(), 4, 4, dst.data()));
  EXPECT_FALSE(t.Transform(src.data(), 0, 4, 4, dst.data()));
  EXPECT_FALSE(t.Transform(src.data(), src.size(), 0, 4, dst.data()));
  EXPECT_FALSE(t.Transform(src.data(), src.size(), 4, -1, dst.data()));
  EXPECT_FALSE(t.Transform(src.data(), src.size() - 1, 4, 4, dst.data()));  // too few bytes
  EXPECT_TRUE(t.Transform(src.data(), src.size(), 4, 4, dst.data()));
}

TEST_F(Transformers, SameDescriptionOnlyReordersPixels) {
  // Same description as srgb_ but different colours. The transformers are expected to decide by
  // description alone, skip the colour transform and only reorder channels.
  std::vector<uint8_t> other = WideRGBProfile("test sRGB");     // different colours, same name
  std::vector<uint8_t> src = {10, 20, 30, 40, 50, 60, 70, 80};  // two ARGB pixels
  for (bool littleCms : {true, false}) {
    std::unique_ptr<ColorTransformer> t =
        littleCms ? Make<LittleCMSColorTransformer>(PixelType::kARGB, PixelType::kRGBA, 8, 8, srgb_,
                                                    other, 0, true)
                  : Make<OSDependColorTransformer>(PixelType::kARGB, PixelType::kRGBA, 8, 8, srgb_,
                                                   other, 0, false);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->HasTransform());
    std::vector<uint8_t> dst(8);
    ASSERT_TRUE(t->Transform(src.data(), src.size(), 2, 1, dst.data()));
    // ARGB {10, 20, 30, 40} becomes RGBA {20, 30, 40, 10}, whatever the black-point setting.
    EXPECT_EQ(dst, (std::vector<uint8_t>{20, 30, 40, 10, 60, 70, 80, 50}));
  }
}

TEST_F(Transformers, LittleCMSKeepsAlphaAndTheSystemPathSetsItToMaximum) {
  // Width 37 with 100 rows gives 16 bands of 6 or 7 rows.
  const int width = 37, height = 100;  // 16 bands of 6 or 7 rows
  for (int type : {PixelType::kRGBA, PixelType::kARGB, PixelType::kBGRA}) {
    std::vector<uint8_t> src = Pattern(width * height * 4);
    const cmsUInt32Number format = type == PixelType::kRGBA   ? TYPE_RGBA_8
                                   : type == PixelType::kARGB ? TYPE_ARGB_8
                                                              : TYPE_BGRA_8;
    // Alpha is byte 0 for ARGB and byte 3 for RGBA and BGRA.
    const int alpha = type == PixelType::kARGB ? 0 : 3;
    // The Little CMS result must match byte for byte a single call that copies alpha.
    std::vector<uint8_t> expected =
        Reference(srgb_, wide_, format, format, INTENT_PERCEPTUAL,
                  cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA, src, src.size());

    auto lcms = Make<LittleCMSColorTransformer>(type, type, 8, 8, srgb_, wide_, 0, true);
    auto system = Make<OSDependColorTransformer>(type, type, 8, 8, srgb_, wide_, 0, true);
    ASSERT_TRUE(lcms && system);
    std::vector<uint8_t> a(src.size()), b(src.size());
    ASSERT_TRUE(lcms->Transform(src.data(), src.size(), width, height, a.data()));
    ASSERT_TRUE(system->Transform(src.data(), src.size(), width, height, b.data()));
    EXPECT_EQ(a, expected) << "type " << type;
    int alphaKept = 0, alphaMax = 0, colourDiffers = 0;
    for (std::size_t i = 0; i < src.size(); i += 4) {
      alphaKept += a[i + alpha] == src[i + alpha];
      alphaMax += b[i + alpha] == 255;
      for (int c = 0; c < 4; ++c)
        if (c != alpha && std::abs(a[i + c] - b[i + c]) > 1) ++colourDiffers;
    }
    EXPECT_EQ(alphaKept, width * height);
    EXPECT_EQ(alphaMax, width * height);
    EXPECT_EQ(colourDiffers, 0);
  }
}

// RGBA to RGBA runs on a shifted alpha-first transform with the row edges
// done separately; every byte must equal one plain Little CMS call, at
// narrow widths (edges only) and with pixels in the middle.
TEST_F(Transformers, LittleCMSRGBAMatchesOnePlainCallAtEveryWidth) {
  // 19 rows for every combination. Widths 1 to 3 have no middle pixels, so only the row-edge path
  // runs, while 37 also exercises the shifted transform.
  const int height = 19;
  for (int depth : {8, 16})
    for (int width : {1, 2, 3, 37})
      for (int intent : {0, 1})
        for (bool bpc : {false, true}) {
          const cmsUInt32Number format = depth == 8 ? TYPE_RGBA_8 : TYPE_RGBA_16;
          cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA;
          if (bpc) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
          std::vector<uint8_t> src = Pattern(std::size_t(width) * height * 4 * (depth / 8));
          // The reference maps the engine intent itself, so the transformer's own mapping is
          // checked here too.
          std::vector<uint8_t> expected = Reference(
              srgb_, wide_, format, format, MapRenderingIntent(intent), flags, src, src.size());
          auto t = Make<LittleCMSColorTransformer>(PixelType::kRGBA, PixelType::kRGBA, depth, depth,
                                                   srgb_, wide_, intent, bpc);
          ASSERT_TRUE(t);
          // Filled with 0x5A so that a byte left unwritten shows up as a mismatch.
          std::vector<uint8_t> out(src.size(), 0x5A);
          ASSERT_TRUE(t->Transform(src.data(), src.size(), width, height, out.data()));
          ASSERT_EQ(out, expected)
              << "depth " << depth << " width " << width << " intent " << intent << " bpc " << bpc;
        }
}

// RGB input has no alpha, so every alpha byte of the output must be overwritten with 0xFF, both
// bytes at 16 bits, even though the buffer starts as 0x11.
TEST_F(Transformers, MissingSourceAlphaEndsAtMaximum) {
  std::vector<uint8_t> src = Pattern(5 * 3 * 3);
  for (int outType : {PixelType::kARGB, PixelType::kRGBA}) {
    for (int depth : {8, 16}) {
      auto t = Make<LittleCMSColorTransformer>(PixelType::kRGB, outType, 8, depth, srgb_, wide_, 0,
                                               true);
      ASSERT_TRUE(t);
      const int bytes = depth / 8;
      std::vector<uint8_t> dst(5 * 3 * 4 * bytes, 0x11);  // stale contents
      ASSERT_TRUE(t->Transform(src.data(), src.size(), 5, 3, dst.data()));
      const int alpha = outType == PixelType::kARGB ? 0 : 3;
      // At depth 16, pixel p's alpha sample starts at byte (p × 4 + alpha) × 2. For example, RGBA
      // pixel 1 has alpha at bytes 14 and 15.
      for (int p = 0; p < 15; ++p)
        for (int b = 0; b < bytes; ++b)
          ASSERT_EQ(dst[(p * 4 + alpha) * bytes + b], 0xFF)
              << outType << "/" << depth << " pixel " << p;
    }
  }
}

TEST_F(Transformers, BlackPointCompensationOnlyOnLittleCMS) {
  // A profile whose black is not zero makes compensation visible.
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsUInt16Number table[] = {6000, 30000, 65535};
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 3, table);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE raised = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  SetDescription(raised, "raised black");
  std::vector<uint8_t> raisedBytes = SaveProfile(raised);

  std::vector<uint8_t> black = {0, 0, 0};
  std::vector<uint8_t> withBpc(3), without(3), system(3);
  // Engine intent 2 maps to ICC 1, relative colorimetric, where compensation applies.
  auto lcmsBpc = Make<LittleCMSColorTransformer>(PixelType::kRGB, PixelType::kRGB, 8, 8,
                                                 raisedBytes, srgb_, 2, true);
  auto lcmsNone = Make<LittleCMSColorTransformer>(PixelType::kRGB, PixelType::kRGB, 8, 8,
                                                  raisedBytes, srgb_, 2, false);
  auto os = Make<OSDependColorTransformer>(PixelType::kRGB, PixelType::kRGB, 8, 8, raisedBytes,
                                           srgb_, 2, true);
  ASSERT_TRUE(lcmsBpc && lcmsNone && os);
  ASSERT_TRUE(lcmsBpc->Transform(black.data(), 3, 1, 1, withBpc.data()));
  ASSERT_TRUE(lcmsNone->Transform(black.data(), 3, 1, 1, without.data()));
  ASSERT_TRUE(os->Transform(black.data(), 3, 1, 1, system.data()));
  // With compensation, the raised black maps to pure black. Without it, black comes out lighter,
  // and the system path gives that same lighter result even though compensation was requested.
  EXPECT_EQ(withBpc, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(without, system);  // the system path ignores the request
  EXPECT_NE(withBpc, without);
}

TEST_F(Transformers, SixteenBitInput) {
  const int width = 16, height = 9;
  std::vector<uint8_t> eight = Pattern(width * height * 4);
  std::vector<uint8_t> sixteen(eight.size() * 2);
  for (std::size_t i = 0; i < eight.size(); ++i) {
    // v = x × 257 widens exactly, so dithering v back down returns x.
    uint16_t v = static_cast<uint16_t>(eight[i] * 257);
    std::memcpy(&sixteen[2 * i], &v, 2);
  }
  std::vector<uint8_t> expected(eight.size());
  auto reference = Make<LittleCMSColorTransformer>(PixelType::kRGBA, PixelType::kRGBA, 8, 8, srgb_,
                                                   wide_, 0, false);
  ASSERT_TRUE(reference);
  ASSERT_TRUE(reference->Transform(eight.data(), eight.size(), width, height, expected.data()));

  // 16 -> 8 dithers first; widened 8-bit values come back exactly, so the
  // result equals the 8-bit conversion, on both paths.
  for (bool littleCms : {true, false}) {
    std::unique_ptr<ColorTransformer> t =
        littleCms ? Make<LittleCMSColorTransformer>(PixelType::kRGBA, PixelType::kRGBA, 16, 8,
                                                    srgb_, wide_, 0, false)
                  : Make<OSDependColorTransformer>(PixelType::kRGBA, PixelType::kRGBA, 16, 8, srgb_,
                                                   wide_, 0, false);
    ASSERT_TRUE(t);
    std::vector<uint8_t> out(eight.size());
    ASSERT_TRUE(t->Transform(sixteen.data(), sixteen.size(), width, height, out.data()));
    // InputDepth reports the configured depth of 16, even though the pixels are reduced to 8 bits
    // before the transform.
    EXPECT_EQ(t->InputDepth(), 16);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The system path sets alpha to 255 instead of keeping it.
      if (!littleCms && i % 4 == 3) {
        ASSERT_EQ(out[i], 255);
      } else {
        ASSERT_EQ(out[i], expected[i]) << (littleCms ? "lcms " : "system ") << i;
      }
    }
  }

  // 16 -> 16 on the system path: reduced to 8 bits, translated, widened.
  auto system = Make<OSDependColorTransformer>(PixelType::kRGBA, PixelType::kRGBA, 16, 16, srgb_,
                                               wide_, 0, false);
  ASSERT_TRUE(system);
  std::vector<uint8_t> wideOut(sixteen.size());
  ASSERT_TRUE(system->Transform(sixteen.data(), sixteen.size(), width, height, wideOut.data()));
  for (std::size_t i = 0; i < eight.size(); ++i) {
    uint16_t v;
    std::memcpy(&v, &wideOut[2 * i], 2);
    ASSERT_EQ(v, (i % 4 == 3 ? 255 : expected[i]) * 257) << i;
  }
}

// 16 -> 8 with a transform dithers groups of rows as it goes; the bytes
// must equal dithering the whole image first and then transforming it at
// 8 bits. The image spans more than one group, the last one partial.
TEST_F(Transformers, GroupedDitherEqualsDitheringTheWholeImageFirst) {
  // 700 rows of 1000 pixels span more than one group of rows, and the last group is partial.
  const int width = 1000, height = 700;
  struct Case {
    int inType, outType;
    bool littleCms;
  };
  for (const Case& c : {Case{PixelType::kRGBA, PixelType::kRGBA, true},
                        Case{PixelType::kARGB, PixelType::kARGB, true},
                        Case{PixelType::kRGB, PixelType::kRGBA, true},
                        Case{PixelType::kRGBA, PixelType::kRGBA, false},
                        Case{PixelType::kRGB, PixelType::kBGRA, false}}) {
    // Samples are two bytes wide, so a pixel of input takes channels × 2 bytes.
    const int channels = ChannelCount(c.inType);
    const std::size_t pixels = std::size_t(width) * height;
    std::vector<uint8_t> sixteen = Pattern(pixels * channels * 2);
    const std::size_t outSize = pixels * BytesPerPixel(c.outType, 8);
    auto make = [&](int inDepth) {
      return c.littleCms ? Make<LittleCMSColorTransformer>(c.inType, c.outType, inDepth, 8, srgb_,
                                                           wide_, 0, true)
                         : Make<OSDependColorTransformer>(c.inType, c.outType, inDepth, 8, srgb_,
                                                          wide_, 0, false);
    };
    auto eightBit = make(8), dithered = make(16);
    ASSERT_TRUE(eightBit && dithered && dithered->HasTransform());

    // The same std::srand seed is set before the manual dither and before the transform. The
    // transformer is expected to draw its dither seed from std::rand, so both draw the same seed.
    std::srand(4242);
    std::vector<uint8_t> reduced(pixels * channels);
    DitherTo8Bits(reinterpret_cast<const uint16_t*>(sixteen.data()), pixels, channels,
                  static_cast<uint32_t>(std::rand()), reduced.data());
    // The two outputs start with different fills, so unwritten bytes can't match by chance.
    std::vector<uint8_t> expected(outSize, 0x33), out(outSize, 0x77);
    ASSERT_TRUE(
        eightBit->Transform(reduced.data(), reduced.size(), width, height, expected.data()));
    std::srand(4242);
    ASSERT_TRUE(dithered->Transform(sixteen.data(), sixteen.size(), width, height, out.data()));
    ASSERT_EQ(out, expected) << c.inType << " -> " << c.outType
                             << (c.littleCms ? " lcms" : " system");
    // One byte short of the 16-bit image must still be refused.
    EXPECT_FALSE(
        dithered->Transform(sixteen.data(), sixteen.size() - 1, width, height, out.data()));
  }
}

TEST(TransformersFixtures, SixteenBitCMYKOnTheSystemPath) {
  std::string cmykPath =
      testsupport::SharedFixturesDir() + "/icc/printer_cmyk_swop_ghostscript.icc";
  // The test is skipped when the shared CMYK fixture is not present.
  QUILLOT_NEED_SHARED_FIXTURES(cmykPath);
  std::string cmykText = testsupport::ReadFile(cmykPath);
  std::vector<uint8_t> cmyk(cmykText.begin(), cmykText.end());
  std::vector<uint8_t> srgb = SRGBProfile();
  std::vector<uint8_t> eight = {0, 0, 0, 0, 255, 0, 0, 0, 0, 128, 255, 40, 10, 20, 30, 40};
  std::vector<uint8_t> sixteen(eight.size() * 2);
  for (std::size_t i = 0; i < eight.size(); ++i) {
    // The low byte 0x77 is noise that the 16-bit path must not let affect the result.
    uint16_t v = static_cast<uint16_t>(eight[i] << 8 | 0x77);  // high byte = eight[i]
    std::memcpy(&sixteen[2 * i], &v, 2);
  }
  auto from8 = Make<OSDependColorTransformer>(PixelType::kCMYK, PixelType::kRGBA, 8, 8, cmyk, srgb,
                                              0, false);
  auto from16 = Make<OSDependColorTransformer>(PixelType::kCMYK, PixelType::kRGBA, 16, 16, cmyk,
                                               srgb, 0, false);
  ASSERT_TRUE(from8 && from16);
  std::vector<uint8_t> a(16), b(32);
  ASSERT_TRUE(from8->Transform(eight.data(), eight.size(), 2, 2, a.data()));
  ASSERT_TRUE(from16->Transform(sixteen.data(), sixteen.size(), 2, 2, b.data()));
  for (std::size_t i = 0; i < a.size(); ++i) {
    uint16_t v;
    std::memcpy(&v, &b[2 * i], 2);
    // Each 16-bit output word must equal the 8-bit result widened by 257.
    EXPECT_EQ(v, a[i] * 257) << i;
  }
  // The system path writes maximum alpha for the first pixel even though the CMYK input has none.
  EXPECT_EQ(a[3], 255);
}
