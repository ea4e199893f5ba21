// Synthetic photographs and small helpers for the enhancement tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/enhance/IQENWrapper.h"

namespace enhancetest {

// Adobe RGB (1998) colorants at D50: with these as the source, preset B's
// conversion to the working space is the identity and only the correction shows.
inline constexpr qen::Primaries kWorkingPrimaries = {6098, 2053, 1492, 3111, 6257,
                                                     632,  194,  609,  7448};
inline constexpr qen::Primaries kSrgbPrimaries = {4361, 3851, 1431, 2225, 7169,
                                                  606,  139,  971,  7141};

struct SceneSpec {
  double mean = 120;                    // luma mean the scene is built around
  double contrast = 1.0;                // scale of the deviations from the mean
  std::array<double, 3> cast{0, 0, 0};  // added to red, green, blue
  double colour = 0.4;                  // strength of the colourful parts
};

// A deterministic "photograph": a sky-to-ground gradient, some soft blobs of
// colour and fine texture, in ARGB (alpha 255) at 8 bits.
inline std::vector<uint8_t> MakeScene(int w, int h, const SceneSpec& s, uint32_t seed = 1) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t state = seed * 2654435761u + 12345u;
  auto rnd = [&]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      // Deviations from the mean in -1..1: a vertical gradient, two blobs and texture.
      double d = 0.9 * (0.5 - v);
      d += 0.8 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 20.0);
      d -= 0.9 * std::exp(-((u - 0.75) * (u - 0.75) + (v - 0.35) * (v - 0.35)) * 25.0);
      d += 0.35 * std::sin(u * 40.0) * std::sin(v * 31.0) + 0.25 * (rnd() - 0.5);
      const double base = s.mean + 120.0 * s.contrast * d;
      const double hue = u * 6.0 + v * 3.0;
      const double c = s.colour * 40.0 * s.contrast;
      const double rgb[3] = {base + c * std::sin(hue) + s.cast[0],
                             base + c * std::sin(hue + 2.1) + s.cast[1],
                             base + c * std::sin(hue + 4.2) + s.cast[2]};
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = 255;
      for (int k = 0; k < 3; ++k)
        p[k + 1] = static_cast<uint8_t>(std::clamp(std::lround(rgb[k]), 0L, 255L));
    }
  }
  return px;
}

struct ImageMeasure {
  double luma = 0;
  double spread = 0;  // standard deviation of luma
  std::array<double, 3> channel{};
  double castDistance = 0;  // distance of the mean colour from its gray
  int p1 = 0, p99 = 0;      // luma percentiles
};

inline ImageMeasure Measure(const std::vector<uint8_t>& argb) {
  ImageMeasure m;
  const size_t n = argb.size() / 4;
  std::vector<int> hist(256, 0);
  double sq = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &argb[i * 4];
    const int y = (38 * p[1] + 76 * p[2] + 14 * p[3]) >> 7;
    ++hist[static_cast<size_t>(y)];
    m.luma += y;
    sq += static_cast<double>(y) * y;
    for (int c = 0; c < 3; ++c) m.channel[static_cast<size_t>(c)] += p[c + 1];
  }
  m.luma /= static_cast<double>(n);
  m.spread = std::sqrt(std::max(0.0, sq / static_cast<double>(n) - m.luma * m.luma));
  for (auto& c : m.channel) c /= static_cast<double>(n);
  const double g = (m.channel[0] + m.channel[1] + m.channel[2]) / 3.0;
  m.castDistance = std::sqrt(std::pow(m.channel[0] - g, 2) + std::pow(m.channel[1] - g, 2) +
                             std::pow(m.channel[2] - g, 2));
  size_t acc = 0;
  m.p1 = -1;
  for (int v = 0; v < 256; ++v) {
    acc += static_cast<size_t>(hist[static_cast<size_t>(v)]);
    if (m.p1 < 0 && acc >= n / 100) m.p1 = v;
    if (acc >= n * 99 / 100) {
      m.p99 = v;
      break;
    }
  }
  return m;
}

}  // namespace enhancetest
