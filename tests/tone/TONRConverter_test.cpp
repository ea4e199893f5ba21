/*
 * ConvertTONR takes a context, settings, an image description and a pixel pointer, checks them in
 * a fixed order and returns a TONRResult code; only when every check passes does it rewrite the
 * red, green and blue bytes in place. A null context is reported first, then the other null
 * inputs, then a bad description (code 6), then bad settings (81 or 80 depending on the field). A
 * successful call stores the settings, description, pixel pointer and per-channel curves in the
 * context; a rejected one leaves the context as it was. Mid-gray 128 with the circle at X 75
 * becomes 161/116/129 in every format tested.
 */
#include "engine/tone/TONRConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TONRImageDesc ArgbDesc(int32_t width, int32_t height) {
  // 32-bit ARGB with a stride of exactly width * 4 bytes, so rows carry no padding.
  return TONRImageDesc{width, height, 32, TONRFormat::kARGB, width * 4};
}

// One ARGB row holding every gray level once.
std::vector<uint8_t> GrayRamp() {
  // 256 pixels; byte 0 is alpha 255 and bytes 1..3 hold the gray level i, so level i sits at i * 4
  // + channel.
  std::vector<uint8_t> pixels(256 * 4);
  for (int i = 0; i < 256; ++i) {
    pixels[i * 4] = 255;
    pixels[i * 4 + 1] = pixels[i * 4 + 2] = pixels[i * 4 + 3] = static_cast<uint8_t>(i);
  }
  return pixels;
}

TEST(ConvertTONR, NeutralSettingsLeaveEveryLevelUnchanged) {
  std::vector<uint8_t> pixels = GrayRamp();
  const std::vector<uint8_t> before = pixels;
  TONRContext context{};
  // Default-constructed settings pass validation, unlike read settings that lack a tone type, and
  // map every level to itself.
  const TONRParameters neutral;
  const TONRImageDesc desc = ArgbDesc(256, 1);
  ASSERT_EQ(ConvertTONR(&context, &neutral, &desc, pixels.data()), TONRResult::kOk);
  EXPECT_EQ(pixels, before);
}

TEST(ConvertTONR, CircleOnRedAxisTonesMidGray) {
  uint8_t pixel[4] = {255, 128, 128, 128};
  TONRContext context{};
  TONRParameters p;
  p.circleX = 75;
  const TONRImageDesc desc = ArgbDesc(1, 1);
  // Red rises from 128 to 161, green falls to 116 and blue moves only to 129; alpha is untouched.
  ASSERT_EQ(ConvertTONR(&context, &p, &desc, pixel), TONRResult::kOk);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 161);
  EXPECT_EQ(pixel[2], 116);
  EXPECT_EQ(pixel[3], 129);
}

TEST(ConvertTONR, SuccessRecordsSettingsAndImageInContext) {
  uint8_t pixel[4] = {255, 10, 10, 10};
  TONRContext context{};
  TONRParameters p;
  p.circleY = -40;
  p.contrast = 7;
  const TONRImageDesc desc = ArgbDesc(1, 1);
  ASSERT_EQ(ConvertTONR(&context, &p, &desc, pixel), TONRResult::kOk);
  EXPECT_EQ(context.lastApplied.circleY, -40);
  EXPECT_EQ(context.lastApplied.contrast, 7);
  EXPECT_EQ(context.desc.width, 1);
  EXPECT_EQ(context.pixels, pixel);
  // The curves hold 0..1 values: here red keeps white at 1.0 and blue keeps black at 0.0.
  EXPECT_DOUBLE_EQ(context.red[255], 1.0);
  EXPECT_DOUBLE_EQ(context.blue[0], 0.0);
}

struct FormatCase {
  const char* name;
  // A format code such as 1, 2, 4, 8 or 16; the last case adds 0x80000 to show that bit does not
  // change the result.
  int32_t format;
  int32_t bitsPerPixel;
  // Byte offsets of each colour inside one pixel.
  int red, green, blue;
  int other;  // -1 for 24-bit formats
};

class ConvertTONRFormat : public ::testing::TestWithParam<FormatCase> {};

// A 5 x 3 image (so rows have a group of four and a tail) with padding after
// every row: red, green and blue of each pixel are mapped, the fourth byte
// and the padding are not written.
TEST_P(ConvertTONRFormat, MapsColourBytesAndKeepsTheRest) {
  const FormatCase& c = GetParam();
  const int bytes = c.bitsPerPixel / 8;
  // Three bytes of 0xEE padding per row: 5 * 3 + 3 = 18 bytes for the 24-bit formats and 5 * 4 + 3
  // = 23 for the 32-bit ones, so rows are never 4-byte aligned.
  const int width = 5, height = 3, stride = width * bytes + 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[y * stride + x * bytes];
      p[c.red] = p[c.green] = p[c.blue] = 128;
      // 0x5A marks the fourth byte so any write to it shows up as a change.
      if (c.other >= 0) p[c.other] = 0x5A;
    }
  }
  TONRContext context{};
  TONRParameters p;
  p.circleX = 75;
  const TONRImageDesc desc{width, height, c.bitsPerPixel, c.format, stride};
  ASSERT_EQ(ConvertTONR(&context, &p, &desc, pixels.data()), TONRResult::kOk);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = &pixels[y * stride + x * bytes];
      EXPECT_EQ(px[c.red], 161) << x << "," << y;
      EXPECT_EQ(px[c.green], 116) << x << "," << y;
      EXPECT_EQ(px[c.blue], 129) << x << "," << y;
      if (c.other >= 0) {
        EXPECT_EQ(px[c.other], 0x5A) << x << "," << y;
      }
    }
    // The padding after the last pixel of each row keeps its fill value.
    for (int k = width * bytes; k < stride; ++k) EXPECT_EQ(pixels[y * stride + k], 0xEE);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllFormats, ConvertTONRFormat,
    ::testing::Values(FormatCase{"RGB", 1, 24, 0, 1, 2, -1}, FormatCase{"BGR", 2, 24, 2, 1, 0, -1},
                      FormatCase{"ARGB", 4, 32, 1, 2, 3, 0}, FormatCase{"BGRX", 8, 32, 2, 1, 0, 3},
                      FormatCase{"RGBX", 16, 32, 0, 1, 2, 3},
                      FormatCase{"ARGBWithIgnoredBit", 4 | 0x80000, 32, 1, 2, 3, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

struct ValidationCase {
  const char* name;
  TONRImageDesc desc;
  TONRParameters parameters;
  int32_t expected;
};

// Starts from default settings and changes only what the case asks, so each case breaks a single
// field.
TONRParameters With(void (*change)(TONRParameters&)) {
  TONRParameters p;
  change(p);
  return p;
}

// A valid 2 x 2 ARGB description with an 8-byte stride, so only the settings decide the code.
const TONRImageDesc kGood{2, 2, 32, TONRFormat::kARGB, 8};

class ConvertTONRValidation : public ::testing::TestWithParam<ValidationCase> {};

// Every rejected input keeps the pixels and the context's last settings.
TEST_P(ConvertTONRValidation, ReturnsCodeAndWritesNothing) {
  const ValidationCase& c = GetParam();
  std::vector<uint8_t> pixels(64, 100);
  TONRContext context{};
  EXPECT_EQ(ConvertTONR(&context, &c.parameters, &c.desc, pixels.data()), c.expected);
  EXPECT_EQ(pixels, std::vector<uint8_t>(64, 100));
  // context{} starts zeroed, so mode 0 and a null pixel pointer show that nothing was recorded.
  EXPECT_EQ(context.lastApplied.mode, 0);
  EXPECT_EQ(context.pixels, nullptr);
}

// change becomes the lambda body; (void)p changes nothing, and a parenthesised comma expression
// changes two fields.
#define CASE(name, desc, change, code)                        \
  ValidationCase {                                            \
    name, desc, With([](TONRParameters& p) { change; }), code \
  }

// Description failures: width or height at most 0, a zero stride or one shorter than width * 4 (7
// < 8), and formats 4 at 24 bits, 1 at 32 bits or 3. A circle beyond ±75 and brightness, contrast,
// shadow or highlight beyond ±25 give 81; mode outside 0..3, max density outside -50..0, highlight
// point outside 0..1 and tone types 170 or 0 give 80.
INSTANTIATE_TEST_SUITE_P(
    Codes, ConvertTONRValidation,
    ::testing::Values(CASE("ZeroWidth", (TONRImageDesc{0, 2, 32, 4, 8}), (void)p, 6),
                      CASE("NegativeHeight", (TONRImageDesc{2, -1, 32, 4, 8}), (void)p, 6),
                      CASE("ZeroStride", (TONRImageDesc{2, 2, 32, 4, 0}), (void)p, 6),
                      CASE("StrideShorterThanRow", (TONRImageDesc{2, 2, 32, 4, 7}), (void)p, 6),
                      CASE("Format4At24Bits", (TONRImageDesc{2, 2, 24, 4, 8}), (void)p, 6),
                      CASE("Format1At32Bits", (TONRImageDesc{2, 2, 32, 1, 8}), (void)p, 6),
                      CASE("UnknownFormat", (TONRImageDesc{2, 2, 32, 3, 8}), (void)p, 6),
                      CASE("BadImageBeforeBadSettings", (TONRImageDesc{2, 2, 16, 4, 8}),
                           p.toneType = 1, 6),
                      CASE("CircleX76", kGood, p.circleX = 76, 81),
                      CASE("CircleYMinus76", kGood, p.circleY = -76, 81),
                      CASE("Brightness26", kGood, p.brightness = 26, 81),
                      CASE("ContrastMinus26", kGood, p.contrast = -26, 81),
                      CASE("ModeMinus1", kGood, p.mode = -1, 80),
                      CASE("Mode4", kGood, p.mode = 4, 80),
                      CASE("Shadow26", kGood, p.shadow = 26, 81),
                      CASE("HighlightMinus26", kGood, p.highlight = -26, 81),
                      CASE("MaxDensity1", kGood, p.maxDensity = 1, 80),
                      CASE("MaxDensityMinus51", kGood, p.maxDensity = -51, 80),
                      CASE("HighlightPointMinus1", kGood, p.highlightPoint = -1, 80),
                      CASE("HighlightPoint2", kGood, p.highlightPoint = 2, 80),
                      CASE("ToneType170", kGood, p.toneType = 170, 80),
                      CASE("ToneType0", kGood, p.toneType = 0, 80),
                      // The order of the checks decides which code wins.
                      CASE("CircleBeforeMode", kGood, (p.circleX = 76, p.mode = 9), 81),
                      CASE("ModeBeforeShadow", kGood, (p.mode = 9, p.shadow = 30), 80),
                      CASE("ShadowBeforeToneType", kGood, (p.shadow = 30, p.toneType = 1), 81)),
    [](const ::testing::TestParamInfo<ValidationCase>& info) {
      return std::string(info.param.name);
    });

#undef CASE

TEST(ConvertTONR, MissingInputsAreRejectedInOrder) {
  uint8_t pixel[4] = {255, 1, 2, 3};
  TONRContext context{};
  const TONRParameters p;
  const TONRImageDesc desc = ArgbDesc(1, 1);
  // A null context is reported before anything else, even when every pointer is null.
  EXPECT_EQ(ConvertTONR(nullptr, &p, &desc, pixel), TONRResult::kNoContext);
  EXPECT_EQ(ConvertTONR(nullptr, nullptr, nullptr, nullptr), TONRResult::kNoContext);
  EXPECT_EQ(ConvertTONR(&context, &p, nullptr, pixel), TONRResult::kMissingInput);
  EXPECT_EQ(ConvertTONR(&context, &p, &desc, nullptr), TONRResult::kMissingInput);
  // Missing settings, description or pixels all give kMissingInput, and none of these calls writes
  // a pixel.
  EXPECT_EQ(ConvertTONR(&context, nullptr, &desc, pixel), TONRResult::kMissingInput);
  EXPECT_EQ(pixel[1], 1);
}

TEST(ConvertTONR, AcceptsEveryValueAtTheEdgesOfItsRange) {
  // Tone types 140 through 240 in steps of 20 are the accepted values tried; 170 is rejected in
  // the validation cases.
  for (int32_t toneType : {140, 160, 180, 200, 220, 240}) {
    for (int32_t circle : {-75, 75}) {
      TONRParameters p;
      p.mode = 0;
      p.circleX = circle;
      p.circleY = -circle;
      p.toneType = toneType;
      // Every bounded setting sits at an end of its range at once: ±25, ±75, max density -50 and
      // highlight point 1.
      p.brightness = p.shadow = 25;
      p.contrast = p.highlight = -25;
      p.maxDensity = -50;
      p.highlightPoint = 1;
      std::vector<uint8_t> pixels = GrayRamp();
      TONRContext context{};
      const TONRImageDesc desc = ArgbDesc(256, 1);
      EXPECT_EQ(ConvertTONR(&context, &p, &desc, pixels.data()), TONRResult::kOk)
          << toneType << " " << circle;
    }
  }
}

// On the corners of the circle, black and white stay neutral, the mapping
// stays monotonic in each channel and no level wraps around.
TEST(ConvertTONR, CircleCornersKeepEndpointsAndOrder) {
  for (int32_t x : {-75, 75}) {
    for (int32_t y : {-75, 75}) {
      TONRParameters p;
      p.circleX = x;
      p.circleY = y;
      std::vector<uint8_t> pixels = GrayRamp();
      TONRContext context{};
      const TONRImageDesc desc = ArgbDesc(256, 1);
      ASSERT_EQ(ConvertTONR(&context, &p, &desc, pixels.data()), TONRResult::kOk);
      for (int channel = 1; channel <= 3; ++channel) {
        // Level 0 sits at bytes 1..3 and level 255 at bytes 1021..1023 (255 * 4 + channel).
        EXPECT_EQ(pixels[channel], 0) << x << "," << y;
        EXPECT_EQ(pixels[255 * 4 + channel], 255) << x << "," << y;
        for (int i = 1; i < 256; ++i) {
          // Non-decreasing neighbours mean no level wraps from near 255 around to a small value.
          ASSERT_LE(pixels[(i - 1) * 4 + channel], pixels[i * 4 + channel])
              << x << "," << y << " channel " << channel << " level " << i;
        }
      }
    }
  }
}

}  // namespace
