/*
 * Builds per-channel tone curves from correction amounts. Each curve is a function on 0..255
 * clamped to that range, and most are natural cubic splines through a few control points.
 * CurveChain applies them per channel in a fixed order and samples the result at evenly spaced
 * points, so each lookup is one linear interpolation.
 */
#include "engine/enhance/QENCurves.h"

#include <algorithm>
#include <cmath>

namespace qen {

// Natural cubic spline: the second derivatives at both ends are zero and the interior ones solve a
// tridiagonal system. With fewer than three points they all stay zero and evaluation is linear.
// Knot x values must strictly increase, because each gap is a divisor.
Spline::Spline(std::vector<std::pair<double, double>> points) : p_(std::move(points)) {
  const size_t n = p_.size();
  m_.assign(n, 0.0);
  if (n < 3) return;
  // Tridiagonal system of the natural spline (Thomas algorithm).
  std::vector<double> c(n, 0.0), d(n, 0.0);
  for (size_t i = 1; i + 1 < n; ++i) {
    const double h0 = p_[i].first - p_[i - 1].first;
    const double h1 = p_[i + 1].first - p_[i].first;
    const double a = h0, b = 2.0 * (h0 + h1), cc = h1;
    const double r =
        6.0 * ((p_[i + 1].second - p_[i].second) / h1 - (p_[i].second - p_[i - 1].second) / h0);
    const double denom = b - a * c[i - 1];
    c[i] = cc / denom;
    d[i] = (r - a * d[i - 1]) / denom;
  }
  // Back substitution from the last interior knot down to knot 1; m_[0] and m_[n - 1] stay zero.
  for (size_t i = n - 2; i >= 1; --i) {
    m_[i] = d[i] - c[i] * m_[i + 1];
    if (i == 1) break;
  }
}

double Spline::operator()(double x) const {
  if (p_.empty()) return x;
  // Outside the knots the curve is flat at the end values; an empty spline returns its input.
  if (x <= p_.front().first) return p_.front().second;
  if (x >= p_.back().first) return p_.back().second;
  size_t i = 1;
  while (i + 1 < p_.size() && x > p_[i].first) ++i;
  const double x0 = p_[i - 1].first, x1 = p_[i].first;
  const double y0 = p_[i - 1].second, y1 = p_[i].second;
  const double h = x1 - x0;
  const double a = (x1 - x) / h, b = (x - x0) / h;
  return a * y0 + b * y1 + ((a * a * a - a) * m_[i - 1] + (b * b * b - b) * m_[i]) * h * h / 6.0;
}

namespace {
double Clamp255(double v) { return std::clamp(v, 0.0, 255.0); }
}  // namespace

double LevelsCurve(int black, int white, double v) {
  const int denom = 255 - black - white;
  if ((black == 0 && white == 0) || denom <= 0) return v;
  return Clamp255((v - black) * 255.0 / denom);
}

double ContrastCurve(int c, double v) {
  if (c == 0) return v;
  // Pulls 64 down and 192 up by c, which steepens the mid-tones: c 10 puts the knots at 54 and
  // 202, and a negative c flattens instead.
  const Spline s({{0, 0}, {64, 64.0 - c}, {192, 192.0 + c}, {255, 255}});
  return Clamp255(s(v));
}

double BrightnessCurve(int b, double v) {
  if (b == 0) return v;
  // Positive amounts lift the knot at 64 and negative ones lower the knot at 192, so black and
  // white stay fixed.
  if (b > 0) return Clamp255(Spline({{0, 0}, {64, 64.0 + b}, {255, 255}})(v));
  return Clamp255(Spline({{0, 0}, {192, 192.0 + b}, {255, 255}})(v));
}

double BalanceCurve(int a, int gain, double v) {
  if (a == 0) return v;
  // Moves mid-grey by a x gain, limited to 16..239: a 5 with gain 4 sends 128 to 148.
  const double mid = std::clamp(128.0 + static_cast<double>(a) * gain, 16.0, 239.0);
  return Clamp255(Spline({{0, 0}, {128, mid}, {255, 255}})(v));
}

double CastCurve(int a, int gain, double v) { return BalanceCurve(a, gain, v); }

double HighlightCurve(int a, double v) {
  if (a == 0) return v;
  // A positive a stretches the range so that 255 - a reaches white; a negative a scales white down
  // to 255 + a.
  if (a > 0) return Clamp255(v * 255.0 / (255.0 - a));
  return Clamp255(v * (255.0 + a) / 255.0);
}

double ChannelCurve(int c, int g, double v) {
  if (c == 0 && g == 0) return v;
  // c spreads the two knots apart and g shifts both; hi is kept above lo so the knots still
  // increase.
  const double lo = std::clamp(64.0 - c + g, 1.0, 190.0);
  const double hi = std::clamp(192.0 + c + g, lo + 1.0, 254.0);
  return Clamp255(Spline({{0, 0}, {64, lo}, {192, hi}, {255, 255}})(v));
}

CurveChain::CurveChain(const CorrectionAmounts& a, int balanceGain, int castGain)
    : a_(a), balanceGain_(balanceGain), castGain_(castGain) {
  auto any = [](const ChannelAmounts& g) { return g[0] != 0 || g[1] != 0 || g[2] != 0; };
  // The flag bits select the per-channel groups. They must be set before sampling because
  // EvaluateExact reads them.
  if (any(a.balance)) flags_ |= 2;
  if (any(a.castBalance)) flags_ |= 1;
  if (any(a.highlightBalance)) flags_ |= 4;
  if (any(a.channelContrast) || any(a.channelGamma)) flags_ |= 8;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < kDense; ++i) {
      dense_[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          EvaluateExact(c, i * 255.0 / (kDense - 1));
    }
  }
}

bool CurveChain::IsIdentity() const {
  return flags_ == 0 && a_.black == 0 && a_.white == 0 && a_.contrast == 0 && a_.brightness == 0;
}

double CurveChain::Evaluate(int ch, double v) const {
  const auto& t = dense_[static_cast<size_t>(ch)];
  const double pos = std::clamp(v, 0.0, 255.0) * (kDense - 1) / 255.0;
  // The index is capped at kDense - 2, so v 255 uses the last segment with fraction 1.
  const size_t i = std::min(static_cast<size_t>(pos), static_cast<size_t>(kDense - 2));
  const double f = pos - static_cast<double>(i);
  return t[i] + (t[i + 1] - t[i]) * f;
}

double CurveChain::EvaluateExact(int ch, double v) const {
  const size_t c = static_cast<size_t>(ch);
  // Levels, contrast and brightness apply to every channel; the cast, highlight, balance and
  // channel curves follow per channel in that order.
  v = LevelsCurve(a_.black, a_.white, v);
  v = ContrastCurve(a_.contrast, v);
  v = BrightnessCurve(a_.brightness, v);
  if (flags_ & 1) v = CastCurve(a_.castBalance[c], castGain_, v);
  if (flags_ & 4) v = HighlightCurve(a_.highlightBalance[c], v);
  if (flags_ & 2) v = BalanceCurve(a_.balance[c], balanceGain_, v);
  if (flags_ & 8) v = ChannelCurve(a_.channelContrast[c], a_.channelGamma[c], v);
  return v;
}

}  // namespace qen
