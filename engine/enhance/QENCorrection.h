// Derivation of the correction amounts from the preset's parameter record,
// the analysis statistics and the optional resource adjustments.
#pragma once

#include "engine/enhance/QENReference.h"
#include "engine/enhance/QENResource.h"
#include "engine/enhance/QENStatistics.h"
#include "engine/enhance/QENTypes.h"

namespace qen {

int ISqrt(int v);

// Key brightness: centre-weighted mean of the brighter half of the block
// means that are neither black nor clipped; the target when none qualifies.
int KeyBrightness(const Statistics& stats, int target);

// Scene values S1..S5 combined under the mode value.
std::array<int32_t, 5> CombineScenes(std::array<int32_t, 5> scene, int mode);
int SceneClass(const std::array<int32_t, 5>& scene, int mode);

// The amounts whose formulas are fixed, on plain numbers.
int ContrastAmount(int spread, int spreadTarget, int contrastGain, int strength);
int BrightnessAmount(int key, int target, int spread, int gain);
ChannelAmounts BalanceAmounts(const std::array<uint8_t, 3>& neutral, int balanceGain, int strength,
                              int level5);
int VividAmount(int statistic, int target, int cap, int strength);
int FilterStrength(int width, int height, int sharpenReference, bool s2, bool s5, int strength);

// Computes the amounts. stats must be valid; adjustments may be null.
CorrectionAmounts ComputeCorrectionAmounts(const Statistics& stats, const CorrectionParams& params,
                                           int imageWidth, int imageHeight,
                                           const ResourceAdjustments* adjustments);

}  // namespace qen
