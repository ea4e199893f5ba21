// The engine's built-in reference table and the reference targets that the
// level values of the correction parameter record select.
#pragma once

#include <array>
#include <cstdint>

#include "engine/enhance/QENTypes.h"

namespace qen {

inline constexpr std::size_t kReferenceTableSize = 964;

// Byte positions in the reference table.
namespace ref {
inline constexpr int kBrightnessTarget = 0;  // 155
inline constexpr int kBrightnessGain = 1;    // 5
inline constexpr int kContrastGain = 2;      // 4
inline constexpr int kBalanceGain = 3;       // 4
inline constexpr int kVividFloor = 4;        // level-6 statistic must exceed it
inline constexpr int kVividCap = 5;          // largest level-6 amount before strength
inline constexpr int kNeutralChroma = 6;  // Lab chroma above which a pixel is a colour, not a cast
inline constexpr int kMidLow = 7;         // mid-tone luma range of the neutral colour
inline constexpr int kMidHigh = 8;
inline constexpr int kDarkPerMille = 9;       // share of pixels forming the dark colour
inline constexpr int kLightPerMille = 10;     // share forming the light colour
inline constexpr int kRegionPercent = 11;     // share that makes a colour region count
inline constexpr int kBalanceCurveGain = 12;  // mid-tone shift per colour-balance unit
inline constexpr int kCastCurveGain = 13;     // mid-tone shift per cast-balance unit
inline constexpr int kRegionChroma = 14;      // smallest Lab chroma of a region pixel
inline constexpr int kVividTarget = 20;       // 120
inline constexpr int kCastBalanceShare = 21;  // share of the neutral colour's cast removed (1/40)
inline constexpr int kSceneryEmphasis = 22;   // green and blue vividness on scenery (1/40)
inline constexpr int kSkinProtection = 23;    // percent of warm vividness withheld on portraits
inline constexpr int kSpreadTarget = 30;      // 64
inline constexpr int kBlackLimit = 50;        // 12
inline constexpr int kWhiteLimit = 51;        // 236
inline constexpr int kHighlightFactor = 52;   // 100
inline constexpr int kBrightSceneWhiteDrop = 53;  // 20
inline constexpr int kBlockWeights = 128;         // 8 x 8 centre weights of the key brightness
inline constexpr int kReferenceTriplets = 192;    // 8 RGB triplets
inline constexpr int kTripletCount = 8;
}  // namespace ref

const std::array<uint8_t, kReferenceTableSize>& ReferenceTable();

struct ReferenceTargets {
  int brightnessTarget = 155;
  int brightnessGain = 5;
  int contrastGain = 4;
  int balanceGain = 4;
  int vividTarget = 120;
  int sharpenReference = 0;
  int castBalanceShare = 13;
  int sceneryEmphasis = 13;
  int skinProtection = 17;
  int spreadTarget = 64;
  int blackLimit = 12;
  int whiteLimit = 236;
  int highlightFactor = 100;
};

// Reference targets for a parameter record.
ReferenceTargets DeriveTargets(const CorrectionParams& params);

}  // namespace qen
