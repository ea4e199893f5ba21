/*
 * Computes a histogram's standard deviation and remaps gathered statistics through per-channel
 * 8-bit tables, so they match a tone-curved image.
 */
#include "engine/enhance/QENStatistics.h"

#include <algorithm>
#include <cmath>

namespace qen {

uint8_t HistogramSpread(const std::array<uint32_t, 256>& h) {
  double n = 0, sum = 0, sq = 0;
  for (int v = 0; v < 256; ++v) {
    const double c = h[static_cast<size_t>(v)];
    n += c;
    sum += c * v;
    sq += c * v * v;
  }
  if (n <= 0) return 0;
  const double mean = sum / n;
  // The variance is E[v²] − mean², clamped at zero because floating-point rounding can make it
  // slightly negative.
  const double var = std::max(0.0, sq / n - mean * mean);
  return static_cast<uint8_t>(std::min(255L, std::lround(std::sqrt(var))));
}

void MapStatistics(Statistics& s, const ChannelMaps& maps) {
  for (size_t c = 0; c < 4; ++c) {
    std::array<uint32_t, 256> mapped{};
    // Bins that map to the same output merge their counts, so the histogram's total count is
    // unchanged.
    for (size_t v = 0; v < 256; ++v) mapped[maps[c][v]] += s.histogram[c][v];
    s.histogram[c] = mapped;
    s.minimum[c] = maps[c][s.minimum[c]];
    s.maximum[c] = maps[c][s.maximum[c]];
    s.dark[c] = maps[c][s.dark[c]];
    s.light[c] = maps[c][s.light[c]];
  }
  // neutral holds only R, G and B, so it uses maps 1..3 and skips the luma map.
  for (size_t c = 0; c < 3; ++c) s.neutral[c] = maps[c + 1][s.neutral[c]];
  for (auto& m : s.blockMean) m = maps[0][m];
  s.spread = HistogramSpread(s.histogram[0]);
}

}  // namespace qen
