// Statistics of the analysis image that the correction reads, and the
// operations that keep them in step with a tone curve.
#pragma once

#include <array>
#include <cstdint>

namespace qen {

inline constexpr int kGridSize = 8;
inline constexpr int kFeatureBins = 25;

// Channels of the 4-value records: 0 luma, 1 red, 2 green, 3 blue.
struct Statistics {
  bool valid = false;
  uint32_t pixelCount = 0;
  std::array<std::array<uint32_t, 256>, 4> histogram{};
  std::array<uint8_t, 4> minimum{};
  std::array<uint8_t, 4> maximum{};
  std::array<uint8_t, 4> dark{};     // mean of the darkest pixels
  std::array<uint8_t, 4> light{};    // mean of the lightest pixels
  std::array<uint8_t, 3> neutral{};  // reference neutral colour (R, G, B)
  uint8_t spread = 0;                // standard deviation of luma
  uint8_t vividness = 0;             // mean saturation of the lit pixels (level-6 statistic)
  // Grid of equal blocks (the last row and column take the remainder).
  std::array<uint8_t, kGridSize * kGridSize> blockMean{};
  std::array<uint8_t, kGridSize * kGridSize> blockDetail{};
  // Colour regions: warm (skin), green (foliage), blue (sky), share in percent.
  std::array<uint8_t, 3> regionShare{};
  // Classifier inputs: luma histogram, hue histogram, vertical luma profile.
  std::array<std::array<uint8_t, kFeatureBins>, 3> distributions{};
  int32_t regions = 0;  // number of colour regions covering a noticeable share
  // Scene values S1..S5 and the raw classifier decision (2, 4 or 5).
  std::array<int32_t, 5> scene{};
  int32_t rawScene = 2;
};

// A per-channel mapping of 8-bit values (index 0 luma, 1..3 red, green, blue).
using ChannelMaps = std::array<std::array<uint8_t, 256>, 4>;

// Re-expresses the tone statistics as they would be measured after the
// mapping: histograms are remapped, colours and block means mapped, the
// spread recomputed from the luma histogram.
void MapStatistics(Statistics& stats, const ChannelMaps& maps);

// Standard deviation of a 256-bin histogram, rounded, at most 255.
uint8_t HistogramSpread(const std::array<uint32_t, 256>& histogram);

}  // namespace qen
