/*
 * Builds the 256-entry tone table by running the identity ramp through a fixed chain: brightness
 * and contrast on 0..1, shadow and highlight on rescaled windows of 0..255, then maximum density,
 * highlight point and a power of toneType / 180. Each ApplyCurve stage blends the table towards a
 * fixed cubic chosen through Coefficients, weighted by the setting.
 */
#include "engine/tone/TONRToneTable.h"

#include <algorithm>
#include <cmath>

namespace {

struct Cubic {
  double c3, c2, c1, c0;
  double operator()(double v) const { return c3 * v * v * v + c2 * v * v + c1 * v + c0; }
};

struct CubicPair {
  Cubic positiveLower, positiveUpper, negativeLower, negativeUpper;
};

const CubicPair& Coefficients(TONRCubic curve) {
  static const CubicPair kShadow{{0.9631, -1.8606, 1.8977, 0},
                                 {0.9631, -1.8606, 1.8977, 0},
                                 {-0.9551, 1.8544, 0.1006, 0},
                                 {-0.9551, 1.8544, 0.1006, 0}};
  static const CubicPair kHighlight{{-1.0175, 0.9372, 1.1909, 0},
                                    {4.3528, -11.956, 11.02, -2.4163},
                                    {0.9806, -0.8906, 0.8059, 0},
                                    {-6.2314, 16.601, -12.807, 3.4372}};
  static const Cubic kDensity{-0.0824, 0.3291, 0.0303, 0.7232};
  static const CubicPair kMaxDensity{kDensity, kDensity, kDensity, kDensity};
  static const CubicPair kBrightness{{-1.5101, 0.3422, 1.9059, 0},
                                     {1.3267, -3.7487, 3.6008, -0.1787},
                                     {1.5101, -0.3422, 0.0941, 0},
                                     {-1.3267, 3.7487, -1.6008, 0.1787}};
  static const Cubic kPoint{0, 0, 0.9608, 0};
  static const CubicPair kHighlightPoint{kPoint, kPoint, kPoint, kPoint};
  // kHighlightPoint leaves the switch and is returned after it, and so is any other value of the
  // enum.
  switch (curve) {
    case TONRCubic::kShadow: return kShadow;
    case TONRCubic::kHighlight: return kHighlight;
    case TONRCubic::kMaxDensity: return kMaxDensity;
    case TONRCubic::kBrightness: return kBrightness;
    case TONRCubic::kHighlightPoint: break;
  }
  return kHighlightPoint;
}

void Clamp(TONRCurve& table, double high) {
  for (double& v : table) v = std::clamp(v, 0.0, high);
}

void Scale(TONRCurve& table, double offset, double factor) {
  for (double& v : table) v = (v - offset) / factor;
}

void Unscale(TONRCurve& table, double offset, double factor) {
  for (double& v : table) v = v * factor + offset;
}

}  // namespace

void ApplyCurve(TONRCurve& table, double split, int32_t amount, double negativeScale,
                double positiveScale, TONRCubic curve) {
  if (amount == 0) return;
  const bool positive = amount > 0;
  const double scale = positive ? positiveScale : negativeScale;
  if (scale == 0) return;  // a scale of 0 marks a direction the curve has not got
  const CubicPair& pair = Coefficients(curve);
  const Cubic& lower = positive ? pair.positiveLower : pair.negativeLower;
  const Cubic& upper = positive ? pair.positiveUpper : pair.negativeUpper;
  for (double& v : table) {
    double c = v;
    if (v >= 0 && v <= split) {
      c = lower(v);
    } else if (v > split && v <= 1) {
      c = upper(v);
    }
    // The weight amount / scale is positive in both directions because the negative scale is
    // itself negative. For example, brightness -10 with scale -25 moves each value 0.4 of the way
    // towards the negative cubic.
    v = v + (c - v) * amount / scale;
  }
}

void ApplyContrast(TONRCurve& table, int32_t amount) {
  constexpr double kPi = 3.14159265358979;
  if (amount > 0) {
    for (double& v : table) {
      double c = v;
      if (v >= 0 && v <= 0.5) {
        c = 2.9941 * v * v * v + 0.3343 * v * v + 0.0833 * v;
      } else if (v > 0.5 && v <= 1) {
        const double u = 1 - v;
        c = 0.0833 * v - (2.9941 * u * u * u + 0.3343 * u * u) + 0.9167;
      }
      v = v + (c - v) * amount / 25;
    }
  } else if (amount < 0) {
    for (double& v : table) {
      // Negative contrast pulls values linearly towards the middle; at -25, b = 0.5 v + 0.251, so
      // 0 would become 0.251. The asin terms then pin the ends, giving 0 at v = 0 and 1 at v = 1,
      // while values from 0.2 up to 0.8 keep the linear result.
      double b = v - (0.251 - 0.5 * v) * amount / 25;
      if (v < 0.2) {
        const double s = 2 * std::asin((0.2 - v) / 0.2) / kPi;
        b = (1 - s * s) * b;
      } else if (v >= 0.8) {
        const double s = 2 * std::asin((v - 0.8) / 0.19999999999999996) / kPi;
        b = s * s * (1 - b) + b;
      }
      v = b;
    }
  }
}

TONRCurve BuildToneTable(const TONRParameters& p) {
  TONRCurve t{};
  for (int i = 0; i < 256; ++i) t[i] = i / 255.0;

  ApplyCurve(t, 0.502, p.brightness, -25, 25, TONRCubic::kBrightness);
  Clamp(t, 1);
  ApplyContrast(t, p.contrast);

  Unscale(t, 0, 255);
  Clamp(t, 255);

  // Shadows act on the levels 0..60 only: the curve leaves values above 1 alone.
  Scale(t, 0, 60);
  // For example, level 30 scales to 0.5 and takes the shadow cubic, while level 120 scales to 2
  // and passes unchanged.
  ApplyCurve(t, 0, p.shadow, -25, 25, TONRCubic::kShadow);
  Unscale(t, 0, 60);
  Clamp(t, 255);

  // Highlights act on the levels 192..255 only: values below 0 pass.
  Scale(t, 192, 63);
  // After (v - 192) / 63, level 192 is 0 and level 255 is 1; the split 0.6349 falls near level
  // 232.
  ApplyCurve(t, 0.6349, p.highlight, -25, 25, TONRCubic::kHighlight);
  Unscale(t, 192, 63);
  Clamp(t, 255);

  Scale(t, 0, 255);
  // The density scales allow only negative amounts (-50..0, weight amount / -50), and the
  // highlight point allows only positive ones (0..1, weight amount / 1).
  ApplyCurve(t, 0, p.maxDensity, -50, 0, TONRCubic::kMaxDensity);
  Clamp(t, 1);
  ApplyCurve(t, 0, p.highlightPoint, 0, 1, TONRCubic::kHighlightPoint);
  Clamp(t, 1);

  if (p.toneType != 180) {
    for (double& v : t) {
      // Values at or near 0 are skipped because the log would diverge, so they stay as they are.
      if (v > 0.0000001) v = std::exp(std::log(v) * p.toneType / 180);
    }
    Clamp(t, 1);
  }
  return t;
}
