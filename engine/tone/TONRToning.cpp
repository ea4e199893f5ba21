/*
 * Turns a point on the colour circle into a toning target for each channel, then bends the tone
 * table through that target with a quadratic per channel.
 */
#include "engine/tone/TONRToning.h"

#include <algorithm>
#include <cmath>

namespace {

// f(Y) of the CIE lightness 55: 71 / 116.
constexpr double kLightnessF = 0.6120689655172413;
constexpr double kMidGray = 0.512;
// kMidGray^2 - kMidGray.
constexpr double kMidGrayDenominator = -0.24985600000000002;

double Encode(double linear) {
  if (!(linear > 0)) return 0;  // also catches NaN
  return std::clamp(std::pow(linear, 0.45454545454545453), 0.0, 1.0);
}

}  // namespace

std::array<double, 3> ComputeToningTargets(int32_t circleX, int32_t circleY) {
  const double fx = circleX * 20.0 / 75 / 500 + kLightnessF;
  const double x = 0.9643 * fx * fx * fx;
  const double fz = kLightnessF - circleY * 20.0 / 75 / 200;
  const double z = 0.8251 * fz * fz * fz;
  // D50 XYZ -> linear sRGB; the constant terms are the Y column times Y.
  const double red = 3.134198998 * x - 0.37083819167435816 - 0.490662776 * z;
  const double green = 0.4393981072267767 - 0.978773813 * x + 0.033500278 * z;
  const double blue = 0.071894963 * x - 0.05251910207022312 + 1.405325194 * z;
  return {Encode(red), Encode(green), Encode(blue)};
}

TONRCurve BuildToningCurve(const TONRCurve& toneTable, double target) {
  // v solves t² v + t (1 - v) = target at t = 0.512, so the curve keeps 0 and 1 fixed. The circle
  // point (0, 0) gives targets of about 0.512, so v is 0 and the curve equals the tone table.
  const double v = (target - kMidGray) / kMidGrayDenominator;
  const double w = 1 - v;
  TONRCurve curve{};
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const double t = toneTable[i];
    curve[i] = t * t * v + t * w;
  }
  return curve;
}
