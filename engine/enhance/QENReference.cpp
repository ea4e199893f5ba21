/*
 * Builds the engine's reference table once, on first use, and turns the level values of a
 * correction parameter record into reference targets. BuildTable writes the scalar defaults at
 * their named byte positions, a centre-weighted 8 x 8 block grid and eight RGB reference colours.
 * DeriveTargets copies the fixed values from that table and picks each level-dependent target with
 * a switch. Where a switch's default takes the table value, level 3 and any unlisted level get
 * that value.
 */
#include "engine/enhance/QENReference.h"

#include <algorithm>

namespace qen {

namespace {

// The array is value-initialised, so every position not written below reads as zero.
std::array<uint8_t, kReferenceTableSize> BuildTable() {
  std::array<uint8_t, kReferenceTableSize> t{};
  t[ref::kBrightnessTarget] = 155;
  t[ref::kBrightnessGain] = 5;
  t[ref::kContrastGain] = 4;
  t[ref::kBalanceGain] = 4;
  t[ref::kVividFloor] = 63;
  t[ref::kVividCap] = 50;
  t[ref::kNeutralChroma] = 60;
  t[ref::kMidLow] = 40;
  t[ref::kMidHigh] = 220;
  t[ref::kDarkPerMille] = 5;
  t[ref::kLightPerMille] = 5;
  t[ref::kRegionPercent] = 4;
  t[ref::kBalanceCurveGain] = 3;
  t[ref::kCastCurveGain] = 1;
  t[ref::kRegionChroma] = 12;
  t[ref::kVividTarget] = 120;
  t[ref::kCastBalanceShare] = 13;
  t[ref::kSceneryEmphasis] = 13;
  t[ref::kSkinProtection] = 17;
  t[ref::kSpreadTarget] = 64;
  t[ref::kBlackLimit] = 12;
  t[ref::kWhiteLimit] = 236;
  t[ref::kHighlightFactor] = 100;
  t[ref::kBrightSceneWhiteDrop] = 20;
  // Key-brightness block weights: 1 at the border rising to 4 in the centre.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Each axis gives its distance to the nearest border, 0..3, and the smaller one sets the
      // weight, so ring k from the edge gets 1 + k. Example: (3, 4) gives dy 3 and dx 3, so weight
      // 4; (0, 5) gives weight 1.
      const int dy = std::min(y, 7 - y);
      const int dx = std::min(x, 7 - x);
      t[static_cast<size_t>(ref::kBlockWeights) + static_cast<size_t>(y) * 8 +
        static_cast<size_t>(x)] = static_cast<uint8_t>(1 + std::min(dx, dy));
    }
  }
  // Reference colours: two of each colour region (light and deep), a warm
  // gray and a mid gray. Their Lab hues bound the regions of the statistics.
  static constexpr uint8_t kTriplets[ref::kTripletCount][3] = {
      {232, 190, 160},  // light skin
      {150, 95, 70},    // deep skin
      {150, 200, 90},   // light foliage
      {50, 95, 35},     // deep foliage
      {170, 205, 240},  // pale sky
      {60, 110, 190},   // deep sky
      {150, 128, 110},  // warm gray
      {128, 128, 128},  // mid gray
  };
  // Each colour takes three consecutive bytes, R then G then B, so triplet i starts at
  // kReferenceTriplets + 3 i. The eight colours end at byte 215, after the block weights at
  // 128..191 and well inside the table.
  for (int i = 0; i < ref::kTripletCount; ++i) {
    for (int c = 0; c < 3; ++c)
      t[static_cast<size_t>(ref::kReferenceTriplets) + static_cast<size_t>(i) * 3 +
        static_cast<size_t>(c)] = kTriplets[i][c];
  }
  return t;
}

}  // namespace

const std::array<uint8_t, kReferenceTableSize>& ReferenceTable() {
  // A function-local static: the table is built on the first call, and later calls return the same
  // object. The language runs this initialisation only once, even when first calls are concurrent.
  static const std::array<uint8_t, kReferenceTableSize> table = BuildTable();
  return table;
}

ReferenceTargets DeriveTargets(const CorrectionParams& p) {
  const auto& t = ReferenceTable();
  ReferenceTargets r;
  r.brightnessGain = t[ref::kBrightnessGain];
  r.spreadTarget = t[ref::kSpreadTarget];
  r.blackLimit = t[ref::kBlackLimit];
  r.whiteLimit = t[ref::kWhiteLimit];
  r.highlightFactor = t[ref::kHighlightFactor];

  // Levels 0 and 1 both switch contrast off, while level 3 and unlisted values such as 6 fall to
  // the table's gain.
  switch (p.ToneLevel()) {
    case 0:
    case 1: r.contrastGain = 0; break;
    case 2: r.contrastGain = 2; break;
    case 4: r.contrastGain = 8; break;
    case 5: r.contrastGain = 16; break;
    default: r.contrastGain = t[ref::kContrastGain]; break;
  }
  // There is no case for 0 here, so brightness level 0 gets the table target like level 3.
  switch (p.BrightnessLevel()) {
    case 1: r.brightnessTarget = 113; break;
    case 2: r.brightnessTarget = 130; break;
    case 4: r.brightnessTarget = 177; break;
    case 5: r.brightnessTarget = 209; break;
    default: r.brightnessTarget = t[ref::kBrightnessTarget]; break;
  }
  // Only levels 0, 2 and 4 are distinct; levels 1, 3 and anything else take the table's gain.
  switch (p.ColourBalanceLevel()) {
    case 0: r.balanceGain = 0; break;
    case 2: r.balanceGain = 2; break;
    case 4: r.balanceGain = 6; break;
    default: r.balanceGain = t[ref::kBalanceGain]; break;
  }
  switch (p.VividnessLevel()) {
    case 0: r.vividTarget = 0; break;
    case 1: r.vividTarget = 96; break;
    case 2: r.vividTarget = 112; break;
    case 3: r.vividTarget = 128; break;
    case 4: r.vividTarget = 144; break;
    case 5: r.vividTarget = 160; break;
    default: r.vividTarget = t[ref::kVividTarget]; break;
  }
  // The fallback here is a fixed 200 rather than a table value, and it is what level 4 and
  // unlisted levels get.
  switch (p.SharpnessLevel()) {
    case 0: r.sharpenReference = 0; break;
    case 1: r.sharpenReference = 75; break;
    case 2: r.sharpenReference = 100; break;
    case 3: r.sharpenReference = 150; break;
    case 5: r.sharpenReference = 300; break;
    default: r.sharpenReference = 200; break;
  }
  // One mapping serves both 1/40-scale levels: level 1 lowers to 7, and levels 3..5 all give 20.
  // Levels 0, 2 and any other value keep the table default.
  auto level21 = [&](int v, int def) {
    if (v == 1) return 7;
    if (v >= 3 && v <= 5) return 20;
    return def;
  };
  r.castBalanceShare = level21(p.CastShareLevel(), t[ref::kCastBalanceShare]);
  r.sceneryEmphasis = level21(p.SceneryLevel(), t[ref::kSceneryEmphasis]);
  // Level 1 drops protection to 7, and levels 3..5 give 34, 51 and 68. Level 2 and other values
  // take the table value, which is also 17.
  switch (p.SkinLevel()) {
    case 1: r.skinProtection = 7; break;
    case 3: r.skinProtection = 34; break;
    case 4: r.skinProtection = 51; break;
    case 5: r.skinProtection = 68; break;
    default: r.skinProtection = t[ref::kSkinProtection]; break;
  }
  return r;
}

}  // namespace qen
