/*
 * Turns analysis statistics and a preset's parameter record into CorrectionAmounts.
 * ComputeCorrectionAmounts first combines the scene values under the mode. It then runs a fixed
 * sequence of steps over a shared CorrectionState whose copy of the statistics each step remaps
 * through its curve, so later amounts are measured on the already corrected image. Finally it
 * picks a scene class and adds that class's resource offsets. The free amount functions hold the
 * integer formulas on plain numbers.
 */
#include "engine/enhance/QENCorrection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/enhance/QENCurves.h"

namespace qen {

// Floor square root: the double estimate is nudged until r x r <= v < (r + 1)^2, so 15 gives 3 and
// 16 gives 4. Zero and negative inputs give 0.
int ISqrt(int v) {
  if (v <= 0) return 0;
  int r = static_cast<int>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Block means below 8 or above 250 are skipped. The median is the element at size / 2 after
// nth_element, which is the upper middle one for even counts. For means 10, 50, 100, 200 the
// median is 100, so only 100 and 200 are averaged, using the table's block weights and rounding to
// nearest. If every weight is zero, the target is returned.
int KeyBrightness(const Statistics& s, int target) {
  const auto& table = ReferenceTable();
  std::vector<int> means;
  for (size_t i = 0; i < s.blockMean.size(); ++i) {
    if (s.blockMean[i] >= 8 && s.blockMean[i] <= 250) means.push_back(s.blockMean[i]);
  }
  if (means.empty()) return target;
  std::vector<int> sorted = means;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                   sorted.end());
  const int median = sorted[sorted.size() / 2];
  int64_t sum = 0, weight = 0;
  for (size_t i = 0; i < s.blockMean.size(); ++i) {
    const int m = s.blockMean[i];
    if (m < 8 || m > 250 || m < median) continue;
    const int w = table[static_cast<size_t>(ref::kBlockWeights) + i];
    sum += static_cast<int64_t>(m) * w;
    weight += w;
  }
  return weight > 0 ? static_cast<int>((sum + weight / 2) / weight) : target;
}

// Index 0..4 are S1..S5. Under mode 255, S3 is cleared and S4, or failing that S5, is folded into
// S2 = 100; other modes return the values unchanged.
std::array<int32_t, 5> CombineScenes(std::array<int32_t, 5> s, int mode) {
  if (mode == 255) {
    s[2] = 0;
    if (s[3] >= 1) {
      s[1] = 100;
      s[3] = 0;
    } else if (s[4] > 0) {
      s[1] = 100;
      s[4] = 0;
    }
  }
  return s;
}

// Only values of exactly 100 count as set, and classes 2 and 3 also need S3 to be exactly 0. The
// class later indexes the resource records.
int SceneClass(const std::array<int32_t, 5>& s, int mode) {
  const bool s2 = s[1] == 100, s3 = s[2] == 100, s4 = s[3] == 100, s5 = s[4] == 100;
  if (s2 && s3) return mode == 1 ? 1 : 0;
  if (s4 && s[2] == 0) return 2;
  if (s5 && s[2] == 0) return 3;
  if (s4 && s3) return 4;
  if (s5 && s3) return 5;
  return 0;
}

namespace {

// Maps the statistics through a per-channel curve (channel 0 = luma uses the green curve).
template <typename F>
void MapThrough(Statistics& s, F curve) {
  // Statistics channel 0 is luma and uses curve channel 1; statistics channels 1..3 use curve
  // channels 0..2.
  MapStatistics(s, MakeMaps([&](int c, double v) { return curve(c == 0 ? 1 : c - 1, v); }));
}

ChannelAmounts ClampGroup(ChannelAmounts g) {
  for (auto& v : g) v = ClampAmount(v);
  return g;
}

}  // namespace

// Only a spread below the target raises contrast. Spread 40, target 104, gain 8 and strength 5
// give sqrt(64) x 8 / 4 = 16.
int ContrastAmount(int r, int target, int g, int gs) {
  const int m = r < target ? ISqrt(target - r) * g / 4 : 0;
  return ClampAmount(m * gs / 5);
}

// A key darker than the target gives sqrt(4 x diff) and a brighter key gives -sqrt(-diff), so
// lifting is stronger than darkening. Key 100 with target 116 gives 8; spread 128 scales that to 8
// x 64 / 128 = 4, and gain 5 keeps 4. A spread of 0 skips the scaling.
int BrightnessAmount(int key, int target, int spread, int gain) {
  const int diff = target - key;
  int d = diff < 1 ? -ISqrt(-diff) : ISqrt(4 * diff);
  if (spread != 0) d = d * 64 / spread;
  return ClampAmount(d * gain / 5);
}

// Each channel is pushed toward the neutral colour's luma by half its difference, times the gain
// over 10 and the strength over 5, truncating at each division. A grey neutral gives zeros. Levels
// 1 and 5 overwrite some channels with fixed values.
ChannelAmounts BalanceAmounts(const std::array<uint8_t, 3>& n, int d, int gs, int level5) {
  ChannelAmounts out{};
  const int r = n[0], g = n[1], b = n[2];
  if (r == g && g == b) return out;
  const int y = Luma(r, g, b);
  const int vals[3] = {r, g, b};
  for (size_t c = 0; c < 3; ++c) out[c] = gs * (d * ((y - vals[c]) / 2) / 10) / 5;
  if (level5 == 1) {
    out[0] = 4;
    out[2] = -2;
  } else if (level5 == 5) {
    out[1] = 10;
  }
  return ClampGroup(out);
}

// Half the shortfall below the target, never negative and capped, then scaled by strength / 5.
int VividAmount(int e, int target, int cap, int gs) {
  const int k = std::max(0, (target - e) / 2);
  return ClampAmount(gs * std::min(k, cap) / 5);
}

// Megapixels and the scaled value are truncated first, so images under one megapixel give 0. The
// result grows as 18 x 5x / (5x + 12): 12 megapixels with reference 150 give x 12 and 15. With S2
// or S5 that becomes 15 x 7 / 10 = 10 before strength is applied.
int FilterStrength(int width, int height, int r7, bool s2, bool s5, int gs) {
  const int64_t mp = static_cast<int64_t>(width) * height / 1000000;
  const int64_t scaled = mp * r7 / 150;  // whole steps, as the reference computes them
  const double x = static_cast<double>(scaled);
  const int b = x > 0 ? static_cast<int>((1.0 - 12.0 / (5.0 * x + 12.0)) * 18.0) : 0;
  const int c = (!s2 && !s5) ? b : b * 7 / 10;
  return ClampAmount(c * gs / 5);
}

namespace {

// What every correction step reads: the preset's parameters and targets, the
// combined scene values, and the statistics as corrected by the earlier steps.
struct CorrectionState {
  // params and table are references, so the state must not outlive the call that builds it; stats
  // is a copy that the steps rewrite.
  const CorrectionParams& params;
  ReferenceTargets targets;
  const std::array<uint8_t, kReferenceTableSize>& table;
  int strength = 0;
  bool s2 = false;
  bool s3 = false;
  bool s4 = false;
  bool s5 = false;
  int32_t rawScene = 0;
  Statistics stats;  // later amounts see the corrected statistics

  // S3 switches the tonal corrections off; S2, S4 or S5 switches them on.
  bool TonalScene() const { return !s3 && (s2 || s4 || s5); }
};

// Black and white points from the dark and light colours; the statistics
// are stretched between them.
void CorrectLevels(CorrectionState& st, CorrectionAmounts& a) {
  // Unlike the other tonal steps, this one also runs under S3. The black point never exceeds the
  // preset's limit and the white point never falls below it; a bright scene without S3 lowers that
  // white limit by a table value.
  if (st.params.ToneLevel() == 0 || !(st.s2 || st.s3 || st.s4 || st.s5)) return;
  const Statistics& s = st.stats;
  const ReferenceTargets& t = st.targets;
  const int bp = std::min<int>(t.blackLimit, *std::min_element(s.dark.begin(), s.dark.end()));
  const int whiteLimit =
      t.whiteLimit - (!st.s3 && st.s5 ? st.table[ref::kBrightSceneWhiteDrop] : 0);
  const int wp = std::max<int>(whiteLimit, *std::max_element(s.light.begin(), s.light.end()));
  // Mode 2 fixes the black amount at -5 whatever the statistics are.
  a.black = ClampAmount(st.params.Mode() == 2 ? -5 : st.strength * bp / 5);
  a.white = ClampAmount(st.strength * (255 - wp) / 5);
  const int denom = 255 - a.black - a.white;
  if (denom <= 0) return;
  // k approximates 255 x 255 / denom, so the map is about (v - black) x 255 / denom. Black 10 and
  // white 5 give k 270, and 130 maps to 137 - 10 = 127.
  const int k = 65025 / denom;
  ChannelMaps maps{};
  for (auto& m : maps) {
    for (int v = 0; v < 256; ++v) {
      m[static_cast<size_t>(v)] = static_cast<uint8_t>(ClampByte(k * v / 255 - a.black * k / 255));
    }
  }
  MapStatistics(st.stats, maps);
}

void CorrectContrast(CorrectionState& st, CorrectionAmounts& a) {
  if (st.params.ToneLevel() == 0 || !st.TonalScene()) return;
  a.contrast = ContrastAmount(st.stats.spread, st.targets.spreadTarget, st.targets.contrastGain,
                              st.strength);
  if (a.contrast != 0) {
    MapThrough(st.stats, [&](int, double v) { return ContrastCurve(a.contrast, v); });
  }
}

void CorrectBrightness(CorrectionState& st, CorrectionAmounts& a) {
  // Runs only for S2 or S4 without S3, so scenes with S5 alone keep their brightness.
  if (st.params.BrightnessLevel() == 0 || st.s3 || !(st.s2 || st.s4)) return;
  const int target = st.targets.brightnessTarget;
  a.brightness = BrightnessAmount(KeyBrightness(st.stats, target), target, st.stats.spread,
                                  st.targets.brightnessGain);
  if (a.brightness != 0) {
    MapThrough(st.stats, [&](int, double v) { return BrightnessCurve(a.brightness, v); });
  }
}

// A share of the reference neutral colour's cast, removed across the tonal
// range (curve group 2).
void CorrectCast(CorrectionState& st, CorrectionAmounts& a) {
  if (st.params.ColourBalanceLevel() == 0 || st.s3 || !st.s2) return;
  const auto& n = st.stats.neutral;
  const int y = Luma(n[0], n[1], n[2]);
  for (size_t c = 0; c < 3; ++c) {
    // The neutral colour's difference from its luma, scaled by castBalanceShare / 40 and by
    // strength / 5.
    a.castBalance[c] = st.strength * ((y - n[c]) * st.targets.castBalanceShare / 40) / 5;
  }
  a.castBalance = ClampGroup(a.castBalance);
  const int gain = st.table[ref::kCastCurveGain];
  MapThrough(st.stats, [&](int c, double v) {
    return CastCurve(a.castBalance[static_cast<size_t>(c)], gain, v);
  });
}

// Only for scene values with S3 set: lifts the channels whose light colour
// falls short of the white point (curve group 3).
void CorrectHighlights(CorrectionState& st, CorrectionAmounts& a) {
  if (st.params.ColourBalanceLevel() == 0 || !st.s3) return;
  const auto& light = st.stats.light;
  const int wp =
      std::max<int>(st.targets.whiteLimit, *std::max_element(light.begin(), light.end()));
  // Continues only when the entry at index 2 exceeds the entry at index 1 or the one at index 3.
  if (light[2] <= light[1] && light[2] <= light[3]) return;
  for (size_t c = 0; c < 3; ++c) {
    // The divisor 1275 is 255 x 5: the factor is a share out of 255 and the strength a share out
    // of 5.
    a.highlightBalance[c] =
        ClampAmount((wp - light[c + 1]) * st.targets.highlightFactor * st.strength / 1275);
  }
  MapThrough(st.stats, [&](int c, double v) {
    return HighlightCurve(a.highlightBalance[static_cast<size_t>(c)], v);
  });
}

// The general vividness and, by the classifier's scene, the colour regions:
// scenery gets livelier greens and blues, portraits and bright scenes keep
// skin tones calmer.
void CorrectVividness(CorrectionState& st, CorrectionAmounts& a) {
  // Skipped when the measured vividness is at or below the reference floor.
  if (st.params.VividnessLevel() == 0 || !st.TonalScene() ||
      st.stats.vividness <= st.table[ref::kVividFloor]) {
    return;
  }
  const int k = VividAmount(st.stats.vividness, st.targets.vividTarget, st.table[ref::kVividCap],
                            st.strength);
  // Index 0 is the general amount and 1..3 are the colour regions. This step does not remap the
  // statistics, so later steps do not see it.
  a.vivid = {k, k, k, k};
  if (st.params.Mode() == 10) a.vivid[1] = ClampAmount(k + 2 * st.strength);
  // Uses the classifier's raw scene, not the combined values. Scene 4 adds sceneryEmphasis / 40 of
  // k to regions 2 and 3; scene 5 takes skinProtection percent of k from region 1. Both apply only
  // when k is positive.
  if (k > 0 && st.rawScene == 4) {
    a.vivid[2] = ClampAmount(a.vivid[2] + k * st.targets.sceneryEmphasis / 40);
    a.vivid[3] = ClampAmount(a.vivid[3] + k * st.targets.sceneryEmphasis / 40);
  } else if (k > 0 && st.rawScene == 5) {
    a.vivid[1] = ClampAmount(a.vivid[1] - k * st.targets.skinProtection / 100);
  }
}

// A fixed balance chosen by the balance option, else the mid-tone balance
// computed from the neutral colour (curve group 1).
void CorrectColourBalance(CorrectionState& st, CorrectionAmounts& a) {
  // Options 2 to 5 set fixed values and skip the computed balance; option 3 writes the cast group
  // and replaces what CorrectCast computed. Option 1 leaves everything as the earlier steps set
  // it.
  switch (st.params.BalanceOption()) {
    case 1: return;
    case 2: a.balance = {25, 0, -25}; return;
    case 3: a.castBalance = {25, 0, -25}; return;
    case 4: a.balance = {-6, 0, 6}; return;
    case 5: a.balance = {4, -1, -3}; return;
    default: break;
  }
  const int level = st.params.ColourBalanceLevel();
  if (level != 0 && !st.s3 && st.s2) {
    a.balance = BalanceAmounts(st.stats.neutral, st.targets.balanceGain, st.strength, level);
  }
}

void CorrectSharpness(const CorrectionState& st, int width, int height, CorrectionAmounts& a) {
  if (st.params.SharpnessLevel() == 0 || !st.TonalScene()) return;
  a.filterStrength =
      FilterStrength(width, height, st.targets.sharpenReference, st.s2, st.s5, st.strength);
  a.filterThreshold = 0;
}

// The resource file's offsets for the scene class, added last.
void AddResourceOffsets(const ResourceAdjustments* adj, CorrectionAmounts& a) {
  if (adj == nullptr || !adj->usable) return;
  // sceneClass is 0..5 and selects one record per class; a zero first byte means that class has no
  // offsets.
  const AdjustmentRecord& r = adj->records[static_cast<size_t>(a.sceneClass)];
  if (r[0] == 0) return;
  // Offsets are signed bytes, added with clamping. The general vividness at index 0 and the
  // channel gamma receive none.
  auto add = [](int32_t& v, int8_t d) { v = ClampAmount(v + d); };
  add(a.contrast, r[1]);
  add(a.brightness, r[2]);
  for (size_t c = 0; c < 3; ++c) {
    add(a.balance[c], r[3 + c]);
    add(a.vivid[c + 1], r[6 + c]);
    add(a.castBalance[c], r[10 + c]);
    add(a.highlightBalance[c], r[13 + c]);
    add(a.channelContrast[c], r[16 + c]);
    add(a.regionLightness[c], r[19 + c]);
  }
  add(a.filterStrength, r[9]);
}

}  // namespace

CorrectionAmounts ComputeCorrectionAmounts(const Statistics& stats, const CorrectionParams& p,
                                           int width, int height, const ResourceAdjustments* adj) {
  CorrectionAmounts a;
  const int mode = p.Mode();
  // After combining, slot 0 holds the statistics' region count in place of S1.
  a.scene = CombineScenes(stats.scene, mode);
  a.scene[0] = stats.regions;
  a.rawScene = stats.rawScene;
  // With invalid statistics every amount keeps its default, but the scene class and the resource
  // offsets are still applied.
  if (stats.valid) {
    CorrectionState st{.params = p,
                       .targets = DeriveTargets(p),
                       .table = ReferenceTable(),
                       .strength = p.Strength(),
                       .s2 = a.scene[1] != 0,
                       .s3 = a.scene[2] != 0,
                       .s4 = a.scene[3] != 0,
                       .s5 = a.scene[4] != 0,
                       .rawScene = stats.rawScene,
                       .stats = stats};
    // In this order: each step sees the statistics as the steps before it
    // left them.
    CorrectLevels(st, a);
    CorrectContrast(st, a);
    CorrectBrightness(st, a);
    CorrectCast(st, a);
    CorrectHighlights(st, a);
    CorrectVividness(st, a);
    CorrectColourBalance(st, a);
    CorrectSharpness(st, width, height, a);
  }
  a.sceneClass = SceneClass(a.scene, mode);
  AddResourceOffsets(adj, a);
  a.valid = stats.valid;
  return a;
}

}  // namespace qen
