/*
 * BuildToneTable turns TONRParameters into a 256-entry TONRCurve of 0..1 doubles, and ApplyCurve
 * is the step that blends one setting's cubic into such a curve. ComputeToningTargets gives
 * per-channel targets from the circle position, and BuildToningCurve bends a tone curve so
 * mid-gray 0.512 lands on a target while the ends stay put. Expected levels are given in 0..255
 * units, and every table must stay inside 0..1 and non-decreasing.
 */
#include "engine/tone/TONRToneTable.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tone/TONRToning.h"

namespace {

TONRCurve Identity() {
  TONRCurve t{};
  // Entry i holds i / 255, the curve neutral settings must reproduce.
  for (int i = 0; i < 256; ++i) t[i] = i / 255.0;
  return t;
}

TEST(ToneTable, NeutralSettingsGiveTheIdentity) {
  const TONRCurve t = BuildToneTable(TONRParameters{});
  for (int i = 0; i < 256; ++i) EXPECT_DOUBLE_EQ(t[i], i / 255.0) << i;
}

// Endpoints and the level of a sample input for the extremes of each
// setting, in 0..255 units.
struct ExtremeCase {
  const char* name;
  void (*change)(TONRParameters&);
  // Index into the table; expected is its level in 0..255 units, checked to within 0.001.
  int level;
  double expected;
};

class ToneTableExtremes : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ToneTableExtremes, HitsLevelAndStaysOrderedInRange) {
  const ExtremeCase& c = GetParam();
  TONRParameters p;
  c.change(p);
  const TONRCurve t = BuildToneTable(p);
  EXPECT_NEAR(t[c.level] * 255, c.expected, 0.001);
  for (int i = 0; i < 256; ++i) {
    ASSERT_GE(t[i], 0.0) << i;
    ASSERT_LE(t[i], 1.0) << i;
    if (i > 0) {
      ASSERT_GE(t[i], t[i - 1]) << i;
    }
  }
}

// Shadow only reaches levels up to 60 and highlight only from 192 up, so 61 and 191 stay put. Max
// density scales linearly: -50 lifts black to 0.7232 * 255 and -25 to half that. Tone type acts as
// an exponent of toneType / 180 on the 0..1 level, so 128 at 240 gives (128/255)^(4/3) * 255.
INSTANTIATE_TEST_SUITE_P(
    Settings, ToneTableExtremes,
    ::testing::Values(
        ExtremeCase{"BrightnessUp", [](TONRParameters& p) { p.brightness = 25; }, 128, 217.238937},
        ExtremeCase{"BrightnessDown", [](TONRParameters& p) { p.brightness = -25; }, 128,
                    38.761063},
        ExtremeCase{"BrightnessDownKeepsWhiteBelowFull",
                    [](TONRParameters& p) { p.brightness = -25; }, 255, 254.9745},
        ExtremeCase{"ContrastUpDarkensShadows", [](TONRParameters& p) { p.contrast = 25; }, 64,
                    22.771492},
        ExtremeCase{"ContrastUpLightensHighlights", [](TONRParameters& p) { p.contrast = 25; }, 192,
                    233.035313},
        ExtremeCase{"ContrastDownLiftsShadows", [](TONRParameters& p) { p.contrast = -25; }, 64,
                    96.005},
        ExtremeCase{"ContrastDownKeepsBlack", [](TONRParameters& p) { p.contrast = -25; }, 0, 0},
        ExtremeCase{"ContrastDownKeepsWhite", [](TONRParameters& p) { p.contrast = -25; }, 255,
                    255},
        ExtremeCase{"ShadowUp", [](TONRParameters& p) { p.shadow = 25; }, 30, 36.24525},
        ExtremeCase{"ShadowDown", [](TONRParameters& p) { p.shadow = -25; }, 30, 23.67075},
        ExtremeCase{"ShadowLeavesLevelsAbove60", [](TONRParameters& p) { p.shadow = 25; }, 61, 61},
        ExtremeCase{"HighlightUp", [](TONRParameters& p) { p.highlight = 25; }, 220, 231.380479},
        ExtremeCase{"HighlightDown", [](TONRParameters& p) { p.highlight = -25; }, 220, 208.905743},
        ExtremeCase{"HighlightLeavesLevelsBelow192", [](TONRParameters& p) { p.highlight = -25; },
                    191, 191},
        ExtremeCase{"MaxDensityLiftsBlack", [](TONRParameters& p) { p.maxDensity = -50; }, 0,
                    0.7232 * 255},
        ExtremeCase{"HalfMaxDensity", [](TONRParameters& p) { p.maxDensity = -25; }, 0,
                    0.3616 * 255},
        ExtremeCase{"HighlightPointCompressesWhite",
                    [](TONRParameters& p) { p.highlightPoint = 1; }, 255, 0.9608 * 255},
        ExtremeCase{"ToneType240Darkens", [](TONRParameters& p) { p.toneType = 240; }, 128,
                    std::pow(128 / 255.0, 240 / 180.0) * 255},
        ExtremeCase{"ToneType140Lightens", [](TONRParameters& p) { p.toneType = 140; }, 128,
                    std::pow(128 / 255.0, 140 / 180.0) * 255},
        ExtremeCase{"ToneTypeKeepsBlack", [](TONRParameters& p) { p.toneType = 140; }, 0, 0},
        ExtremeCase{"AllAtOnce",
                    [](TONRParameters& p) {
                      // At white only the highlight point and tone type appear in the expectation,
                      // 0.9608^(240/180) * 255, so the other settings leave white where it was.
                      p.brightness = 25;
                      p.contrast = -25;
                      p.shadow = -25;
                      p.highlight = 25;
                      p.maxDensity = -50;
                      p.highlightPoint = 1;
                      p.toneType = 240;
                    },
                    255, std::pow(0.9608, 240 / 180.0) * 255}),
    [](const ::testing::TestParamInfo<ExtremeCase>& info) { return std::string(info.param.name); });

TEST(ApplyCurve, BlendsByAmountOverScaleOnlyInsideUnitRange) {
  TONRCurve t = Identity();
  t[0] = -0.5;  // outside 0..1: unchanged
  t[255] = 1.5;
  // Arguments are split, amount, lower limit, upper limit; amount 1 over the upper limit 2 gives
  // half weight, so 100/255 ≈ 0.392 becomes 0.392 + (0.9608 * 0.392 - 0.392) / 2 ≈ 0.385.
  ApplyCurve(t, 0, 1, 0, 2, TONRCubic::kHighlightPoint);  // half-way to 0.9608 v
  EXPECT_DOUBLE_EQ(t[0], -0.5);
  EXPECT_DOUBLE_EQ(t[255], 1.5);
  const double v = 100 / 255.0;
  EXPECT_DOUBLE_EQ(t[100], v + (0.9608 * v - v) / 2);
}

TEST(ApplyCurve, PicksSegmentBySplitAndPolynomialBySign) {
  // Brightness curve, split 0.502: just below and above the split.
  const double lo = 0.5, hi = 0.6;
  TONRCurve up{}, down{};
  up[0] = down[0] = lo;
  up[1] = down[1] = hi;
  ApplyCurve(up, 0.502, 25, -25, 25, TONRCubic::kBrightness);
  ApplyCurve(down, 0.502, -25, -25, 25, TONRCubic::kBrightness);
  EXPECT_NEAR(up[0], -1.5101 * lo * lo * lo + 0.3422 * lo * lo + 1.9059 * lo, 1e-12);
  EXPECT_NEAR(up[1], 1.3267 * hi * hi * hi - 3.7487 * hi * hi + 3.6008 * hi - 0.1787, 1e-12);
  // In both segments the down cubic equals 2x minus the up cubic, so a negative amount mirrors the
  // positive one about the identity.
  EXPECT_NEAR(down[0], 1.5101 * lo * lo * lo - 0.3422 * lo * lo + 0.0941 * lo, 1e-12);
  EXPECT_NEAR(down[1], -1.3267 * hi * hi * hi + 3.7487 * hi * hi - 1.6008 * hi + 0.1787, 1e-12);
}

TEST(ApplyCurve, ZeroAmountOrMissingScaleChangesNothing) {
  TONRCurve t = Identity();
  ApplyCurve(t, 0, 0, -25, 25, TONRCubic::kShadow);
  // Amount 10 is positive but the upper limit 0 gives no scale, so the curve stays the identity.
  ApplyCurve(t, 0, 10, -50, 0, TONRCubic::kMaxDensity);  // no positive direction
  EXPECT_EQ(t, Identity());
}

TEST(ToningTargets, NeutralCircleCentreIsMidGray) {
  // With the circle at its centre every channel targets 0.512, the mid-gray BuildToningCurve
  // moves.
  for (double t : ComputeToningTargets(0, 0)) EXPECT_NEAR(t, 0.512, 0.00005);
}

TEST(ToningTargets, RedAxisWarmsAndYellowAxisLowersBlue) {
  const auto red = ComputeToningTargets(75, 0);
  EXPECT_GT(red[0], 0.6);
  EXPECT_LT(red[1], 0.5);
  const auto yellow = ComputeToningTargets(0, 75);
  EXPECT_LT(yellow[2], 0.4);
  for (int x : {-75, 75}) {
    for (int y : {-75, 75}) {
      // Even at the four corners every target stays strictly inside 0..1.
      for (double t : ComputeToningTargets(x, y)) {
        EXPECT_GT(t, 0.0);
        EXPECT_LT(t, 1.0);
      }
    }
  }
}

TEST(ToningCurve, KeepsEndsAndSendsMidGrayToTarget) {
  TONRCurve tone{};
  tone[0] = 0;
  tone[1] = 0.512;
  tone[2] = 1;
  // Entries are mapped by value: 0 and 1 stay, while 0.512 goes to the target 0.3.
  const TONRCurve c = BuildToningCurve(tone, 0.3);
  EXPECT_DOUBLE_EQ(c[0], 0);
  EXPECT_NEAR(c[1], 0.3, 1e-12);
  EXPECT_NEAR(c[2], 1, 1e-12);
}

}  // namespace
