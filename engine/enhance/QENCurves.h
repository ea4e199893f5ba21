// Tone and channel curves built from correction amounts. Every curve maps
// 0..255 to 0..255 (continuous); the correction maps the statistics through
// them and the tables evaluate them at the sample positions.
#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/enhance/QENStatistics.h"
#include "engine/enhance/QENTypes.h"

namespace qen {

// Natural cubic spline through control points with increasing x.
class Spline {
 public:
  explicit Spline(std::vector<std::pair<double, double>> points);
  double operator()(double x) const;

 private:
  std::vector<std::pair<double, double>> p_;
  std::vector<double> m_;  // second derivatives
};

// Levels with black and white amounts.
double LevelsCurve(int black, int white, double v);
// Cubic spline through (0,0), (64, 64 - c), (192, 192 + c), (255, 255).
double ContrastCurve(int c, double v);
// Through (0,0), (64, 64 + b), (255,255) for b > 0, else (0,0), (192, 192 + b), (255,255).
double BrightnessCurve(int b, double v);
// Colour balance: mid-tone shift of gain x a.
double BalanceCurve(int a, int gain, double v);
// Cast balance: mid-tone shift of gain x a, as the colour balance.
double CastCurve(int a, int gain, double v);
// Highlight balance: channel gain 255 / (255 - a).
double HighlightCurve(int a, double v);
// Channel contrast c and mid-tone lift g.
double ChannelCurve(int c, int g, double v);

// The whole per-channel curve chain of a correction record, in the order
// the correction computed its amounts.
class CurveChain {
 public:
  CurveChain(const CorrectionAmounts& amounts, int balanceGain, int castGain);
  // channel 0..2 (red, green, blue); v in 0..255. Interpolates a dense
  // sampling of the chain made at construction.
  double Evaluate(int channel, double v) const;
  double EvaluateExact(int channel, double v) const;
  // Flag bits of the per-channel groups in use: 2 balance, 1 cast, 4 highlight, 8 channel.
  int GroupFlags() const { return flags_; }
  bool IsIdentity() const;

 private:
  CorrectionAmounts a_;
  int balanceGain_;
  int castGain_;
  int flags_ = 0;
  static constexpr int kDense = 1021;  // 4 samples per 8-bit step, on the step positions
  std::array<std::array<double, kDense>, 3> dense_{};
};

// 8-bit maps of one curve for the statistics (index 0 luma, 1..3 channels).
template <typename F>
ChannelMaps MakeMaps(F curveOfChannel) {
  ChannelMaps maps{};
  for (int c = 0; c < 4; ++c) {
    for (int v = 0; v < 256; ++v) {
      const double r = curveOfChannel(c, static_cast<double>(v));
      maps[static_cast<size_t>(c)][static_cast<size_t>(v)] =
          static_cast<uint8_t>(Clamp(static_cast<int>(std::lround(r)), 0, 255));
    }
  }
  return maps;
}

}  // namespace qen
