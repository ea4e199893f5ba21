#include "engine/enhance/QENCorrection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/enhance/QENCurves.h"

namespace qen {

int ISqrt(int v) {
  if (v <= 0) return 0;
  int r = static_cast<int>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

int KeyBrightness(const Statistics& s, int target) {
  const auto& table = ReferenceTable();
  std::vector<int> means;
  for (size_t i = 0; i < s.blockMean.size(); ++i) {
    if (s.blockMean[i] >= 8 && s.blockMean[i] <= 250) means.push_back(s.blockMean[i]);
  }
  if (means.empty()) return target;
  std::vector<int> sorted = means;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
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
  MapStatistics(s, MakeMaps([&](int c, double v) { return curve(c == 0 ? 1 : c - 1, v); }));
}

ChannelAmounts ClampGroup(ChannelAmounts g) {
  for (auto& v : g) v = ClampAmount(v);
  return g;
}

}  // namespace

int ContrastAmount(int r, int target, int g, int gs) {
  const int m = r < target ? ISqrt(target - r) * g / 4 : 0;
  return ClampAmount(m * gs / 5);
}

int BrightnessAmount(int key, int target, int spread, int gain) {
  const int diff = target - key;
  int d = diff < 1 ? -ISqrt(-diff) : ISqrt(4 * diff);
  if (spread != 0) d = d * 64 / spread;
  return ClampAmount(d * gain / 5);
}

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

int VividAmount(int e, int target, int cap, int gs) {
  const int k = std::max(0, (target - e) / 2);
  return ClampAmount(gs * std::min(k, cap) / 5);
}

int FilterStrength(int width, int height, int r7, bool s2, bool s5, int gs) {
  const int64_t mp = static_cast<int64_t>(width) * height / 1000000;
  const double x = static_cast<double>(mp * r7 / 150);
  const int b = x > 0 ? static_cast<int>((1.0 - 12.0 / (5.0 * x + 12.0)) * 18.0) : 0;
  const int c = (!s2 && !s5) ? b : b * 7 / 10;
  return ClampAmount(c * gs / 5);
}

CorrectionAmounts ComputeCorrectionAmounts(const Statistics& statsIn, const CorrectionParams& p,
                                           int width, int height, const ResourceAdjustments* adj) {
  CorrectionAmounts a;
  const ReferenceTargets t = DeriveTargets(p);
  const auto& table = ReferenceTable();
  const int mode = p.Mode();
  const int gs = p.Strength();
  Statistics s = statsIn;  // later amounts see the corrected statistics

  a.scene = CombineScenes(statsIn.scene, mode);
  a.scene[0] = statsIn.regions;
  a.rawScene = statsIn.rawScene;
  const bool s2 = a.scene[1] != 0, s3 = a.scene[2] != 0, s4 = a.scene[3] != 0, s5 = a.scene[4] != 0;
  const bool anyScene = s2 || s3 || s4 || s5;
  const bool analysed = statsIn.valid;

  if (analysed) {
    // Levels.
    if (p.Value(3) != 0 && anyScene) {
      const int bp = std::min<int>(t.blackLimit, *std::min_element(s.dark.begin(), s.dark.end()));
      const int whiteLimit = t.whiteLimit - (!s3 && s5 ? table[ref::kBrightSceneWhiteDrop] : 0);
      const int wp = std::max<int>(whiteLimit, *std::max_element(s.light.begin(), s.light.end()));
      a.black = ClampAmount(mode == 2 ? -5 : gs * bp / 5);
      a.white = ClampAmount(gs * (255 - wp) / 5);
      const int denom = 255 - a.black - a.white;
      if (denom > 0) {
        const int k = 65025 / denom;
        ChannelMaps maps{};
        for (auto& m : maps) {
          for (int v = 0; v < 256; ++v) {
            m[static_cast<size_t>(v)] = static_cast<uint8_t>(ClampByte(k * v / 255 - a.black * k / 255));
          }
        }
        MapStatistics(s, maps);
      }
    }
    // Contrast.
    if (p.Value(3) != 0 && !s3 && (s2 || s4 || s5)) {
      a.contrast = ContrastAmount(s.spread, t.spreadTarget, t.contrastGain, gs);
      if (a.contrast != 0) MapThrough(s, [&](int, double v) { return ContrastCurve(a.contrast, v); });
    }
    // Brightness.
    if (p.Value(4) != 0 && !s3 && (s2 || s4)) {
      a.brightness = BrightnessAmount(KeyBrightness(s, t.brightnessTarget), t.brightnessTarget, s.spread,
                                      t.brightnessGain);
      if (a.brightness != 0) MapThrough(s, [&](int, double v) { return BrightnessCurve(a.brightness, v); });
    }
    // Cast balance: a share of the reference neutral colour's cast, removed
    // across the tonal range (curve group 2).
    if (p.Value(5) != 0 && !s3 && s2) {
      const int y = Luma(s.neutral[0], s.neutral[1], s.neutral[2]);
      for (size_t c = 0; c < 3; ++c) {
        a.castBalance[c] = gs * ((y - s.neutral[c]) * t.castBalanceShare / 40) / 5;
      }
      a.castBalance = ClampGroup(a.castBalance);
      const int gain = table[ref::kCastCurveGain];
      MapThrough(s, [&](int c, double v) { return CastCurve(a.castBalance[static_cast<size_t>(c)], gain, v); });
    }
    // Highlight balance (only for scene values with S3 set).
    if (p.Value(5) != 0 && s3) {
      const int wp = std::max<int>(t.whiteLimit, *std::max_element(s.light.begin(), s.light.end()));
      if (s.light[2] > s.light[1] || s.light[2] > s.light[3]) {
        for (size_t c = 0; c < 3; ++c) {
          a.highlightBalance[c] = ClampAmount((wp - s.light[c + 1]) * t.highlightFactor * gs / 1275);
        }
        MapThrough(s, [&](int c, double v) { return HighlightCurve(a.highlightBalance[static_cast<size_t>(c)], v); });
      }
    }
    // Vividness (level 6).
    if (p.Value(6) != 0 && !s3 && (s2 || s4 || s5) && s.vividness > table[ref::kVividFloor]) {
      const int k = VividAmount(s.vividness, t.vividTarget, table[ref::kVividCap], gs);
      a.vivid = {k, k, k, k};
      if (mode == 10) a.vivid[1] = ClampAmount(k + 2 * gs);
      // Colour regions by scene: scenery gets livelier greens and blues,
      // portraits and bright scenes keep skin tones calmer.
      if (k > 0 && statsIn.rawScene == 4) {
        a.vivid[2] = ClampAmount(a.vivid[2] + k * t.sceneryEmphasis / 40);
        a.vivid[3] = ClampAmount(a.vivid[3] + k * t.sceneryEmphasis / 40);
      } else if (k > 0 && statsIn.rawScene == 5) {
        a.vivid[1] = ClampAmount(a.vivid[1] - k * t.skinProtection / 100);
      }
    }
    // Colour balance.
    const int option = p.Value(13);
    if (option == 2) {
      a.balance = {25, 0, -25};
    } else if (option == 3) {
      a.castBalance = {25, 0, -25};
    } else if (option == 4) {
      a.balance = {-6, 0, 6};
    } else if (option == 5) {
      a.balance = {4, -1, -3};
    } else if (option != 1 && p.Value(5) != 0 && !s3 && s2) {
      a.balance = BalanceAmounts(s.neutral, t.balanceGain, gs, p.Value(5));
    }
    // Filter strength and threshold.
    if (p.Value(7) != 0 && !s3 && (s2 || s4 || s5)) {
      a.filterStrength = FilterStrength(width, height, t.sharpenReference, s2, s5, gs);
      a.filterThreshold = 0;
    }
  }

  a.sceneClass = SceneClass(a.scene, mode);
  if (adj != nullptr && adj->usable) {
    const AdjustmentRecord& r = adj->records[static_cast<size_t>(a.sceneClass)];
    if (r[0] != 0) {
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
  }
  a.valid = analysed;
  return a;
}

}  // namespace qen
