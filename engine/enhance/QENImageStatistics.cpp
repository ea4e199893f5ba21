/*
 * Computes the per-image statistics that feed the correction from the analysis pixels: packed RGB,
 * their luma, and Lab stored with a and b offset by 128. Each function makes its own pass over the
 * pixels, accumulates in 64-bit counters and writes rounded 8-bit results. ComputeHistograms must
 * run before ComputeDistributions, which reads its luma histogram, and ExtremeColour also takes
 * that histogram. The bins from HueHistogram are passed into ComputeDistributions.
 */
#include "engine/enhance/QENImageStatistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/enhance/QENTypes.h"

namespace qen {

namespace {

// Four times the share, in 1/255: an even spread over 25 bins reads about 41.
uint8_t FeatureShare(uint64_t count, uint64_t total) {
  // Divides with rounding and caps at 255. Callers pass twice the pixel count, so a pixel's
  // central vote of 2 counts as one full share. All pixels in one bin would read 1020 before the
  // cap.
  if (total == 0) return 0;
  return static_cast<uint8_t>(std::min<uint64_t>(255, (count * 1020 + total / 2) / total));
}

// HSV saturation x 255 of a pixel whose maximum is at least 32, else -1.
int LitSaturation(const uint8_t* p) {
  const int hi = std::max({p[0], p[1], p[2]});
  const int lo = std::min({p[0], p[1], p[2]});
  return hi >= 32 ? (hi - lo) * 255 / hi : -1;
}

uint8_t RoundedMean(uint64_t sum, uint64_t count) {
  // An empty count gives 0.
  return static_cast<uint8_t>(count ? (sum + count / 2) / count : 0);
}

}  // namespace

double LabHue(const uint8_t lab[3]) {
  // atan2 of the centred b and a, in degrees, moved into 0..360. A neutral pixel (a = b = 128)
  // reads 0.
  const double h = std::atan2(lab[2] - 128.0, lab[1] - 128.0) * 180.0 / std::numbers::pi;
  return h < 0 ? h + 360.0 : h;
}

double LabChroma(const uint8_t lab[3]) { return std::hypot(lab[1] - 128.0, lab[2] - 128.0); }

void ComputeHistograms(const AnalysisPixels& px, Statistics& s) {
  // Minima start at 255 and maxima at 0, which is also what an empty image leaves. The histograms
  // are added to rather than cleared, so they must start at zero.
  std::array<uint8_t, 4> mn{255, 255, 255, 255};
  std::array<uint8_t, 4> mx{};
  for (size_t i = 0; i < px.Count(); ++i) {
    const uint8_t* p = &px.rgb[i * 3];
    const uint8_t v4[4] = {px.luma[i], p[0], p[1], p[2]};
    for (size_t c = 0; c < 4; ++c) {
      ++s.histogram[c][v4[c]];
      mn[c] = std::min(mn[c], v4[c]);
      mx[c] = std::max(mx[c], v4[c]);
    }
  }
  s.minimum = mn;
  s.maximum = mx;
}

uint8_t ComputeVividness(const AnalysisPixels& px) {
  uint64_t sum = 0;
  uint64_t count = 0;
  for (size_t i = 0; i < px.Count(); ++i) {
    const int sat = LitSaturation(&px.rgb[i * 3]);
    if (sat < 0) continue;
    sum += static_cast<uint64_t>(sat);
    ++count;
  }
  return count ? static_cast<uint8_t>(std::min<uint64_t>(255, (sum + count / 2) / count)) : 0;
}

std::array<uint64_t, kFeatureBins> HueHistogram(const AnalysisPixels& px,
                                                const PixelConverter& toReference) {
  std::array<uint64_t, kFeatureBins> bins{};
  for (size_t i = 0; i < px.Count(); ++i) {
    const uint8_t* p = &px.rgb[i * 3];
    // Pixels are selected by their saturation in the input space, but their hue is measured after
    // conversion to the reference space. A pixel that becomes gray there is skipped.
    if (LitSaturation(p) < 51) continue;
    uint8_t rgb[3];
    toReference.Convert(p, rgb, 1);
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const int vmax = std::max({r, g, b}), vmin = std::min({r, g, b});
    if (vmax == vmin) continue;
    const double d = vmax - vmin;
    double hue;
    if (vmax == r) {
      // Hue in sextants 0..6. Adding 6 before fmod keeps the hue positive when red is largest and
      // g < b.
      hue = std::fmod((g - b) / d + 6.0, 6.0);
    } else if (vmax == g) {
      hue = (b - r) / d + 2.0;
    } else {
      hue = (r - g) / d + 4.0;
    }
    // Bins are 14.4 degrees wide and centred on multiples of 14.4: a hue of 60 degrees gives
    // floor(67.2 / 14.4) = 4, the bin centred on 57.6.
    const int bin = static_cast<int>(std::floor((hue * 60.0 + 7.2) / 14.4)) % kFeatureBins;
    // Triangular vote so that every hue reaches an even-numbered bin.
    bins[static_cast<size_t>(bin)] += 2;
    ++bins[static_cast<size_t>((bin + 1) % kFeatureBins)];
    ++bins[static_cast<size_t>((bin + kFeatureBins - 1) % kFeatureBins)];
  }
  return bins;
}

std::array<uint8_t, 4> ExtremeColour(const AnalysisPixels& px,
                                     const std::array<uint32_t, 256>& lumaHistogram, bool darkEnd,
                                     int perMille) {
  const size_t n = px.Count();
  // At least one pixel is always wanted. For example, n = 10000 with perMille 5 wants 50.
  const uint64_t want = std::max<uint64_t>(1, n * static_cast<uint64_t>(perMille) / 1000);
  uint64_t seen = 0;
  int cut = darkEnd ? 0 : 255;
  for (int k = 0; k < 256; ++k) {
    const int v = darkEnd ? k : 255 - k;
    seen += lumaHistogram[static_cast<size_t>(v)];
    cut = v;
    // The cut is the first level whose running count reaches want. If it is never reached, the
    // walk ends at the far level and every pixel qualifies.
    if (seen >= want) break;
  }
  std::array<uint64_t, 4> sum{};
  uint64_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t y = px.luma[i];
    // Pixels at the cut level count too, so the mean may cover more than want pixels.
    if (darkEnd ? y > cut : y < cut) continue;
    sum[0] += y;
    for (size_t c = 0; c < 3; ++c) sum[c + 1] += px.rgb[i * 3 + c];
    ++count;
  }
  std::array<uint8_t, 4> out{};
  for (size_t c = 0; c < 4; ++c) out[c] = RoundedMean(sum[c], count);
  return out;
}

std::array<uint8_t, 3> NeutralColour(const AnalysisPixels& px, int midLow, int midHigh,
                                     double maxChroma) {
  const size_t n = px.Count();
  std::array<uint64_t, 3> mid{};
  std::array<uint64_t, 3> all{};
  uint64_t midCount = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &px.rgb[i * 3];
    for (size_t c = 0; c < 3; ++c) all[c] += p[c];
    if (px.luma[i] < midLow || px.luma[i] > midHigh) continue;
    if (LabChroma(&px.lab[i * 3]) > maxChroma) continue;
    for (size_t c = 0; c < 3; ++c) mid[c] += p[c];
    ++midCount;
  }
  // This test asks for at least 5 % of the pixels. With no pixels, 0 ≥ 0 holds and the result is
  // black, so the division below never sees n = 0.
  if (midCount * 20 >= n) {
    return {RoundedMean(mid[0], midCount), RoundedMean(mid[1], midCount),
            RoundedMean(mid[2], midCount)};
  }
  // Fallback: the luma of the truncated mean colour, repeated as a gray.
  const auto y = static_cast<uint8_t>(Luma(
      static_cast<int>(all[0] / n), static_cast<int>(all[1] / n), static_cast<int>(all[2] / n)));
  return {y, y, y};
}

void ComputeBlockGrid(const AnalysisPixels& px, Statistics& s) {
  const int w = px.width;
  const int h = px.height;
  // Blocks are w / kGridSize wide. When the image is narrower than the grid they are empty and
  // read mean and detail 0, and the last column covers the whole width.
  const int bw = w / kGridSize;
  const int bh = h / kGridSize;
  for (int by = 0; by < kGridSize; ++by) {
    const int y0 = by * bh;
    const int y1 = by == kGridSize - 1 ? h : y0 + bh;
    for (int bx = 0; bx < kGridSize; ++bx) {
      const int x0 = bx * bw;
      const int x1 = bx == kGridSize - 1 ? w : x0 + bw;
      uint64_t sum = 0, sq = 0, cnt = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint64_t v = px.luma[static_cast<size_t>(y) * static_cast<size_t>(w) + x];
          sum += v;
          sq += v * v;
          ++cnt;
        }
      }
      const double mean = cnt ? static_cast<double>(sum) / static_cast<double>(cnt) : 0.0;
      // Variance as E[v²] − mean², clamped at zero against rounding in double.
      const double var =
          cnt ? std::max(0.0, static_cast<double>(sq) / static_cast<double>(cnt) - mean * mean)
              : 0.0;
      const size_t block = static_cast<size_t>(by) * kGridSize + static_cast<size_t>(bx);
      s.blockMean[block] = static_cast<uint8_t>(std::lround(mean));
      s.blockDetail[block] = static_cast<uint8_t>(std::min(255L, std::lround(std::sqrt(var))));
    }
  }
}

int ComputeRegionShares(const AnalysisPixels& px, const RegionBounds& bounds, int minPercent,
                        Statistics& s) {
  const size_t n = px.Count();
  std::array<uint64_t, 3> count{};
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* l = &px.lab[i * 3];
    if (LabChroma(l) < bounds.chroma) continue;
    const double hue = LabHue(l);
    for (size_t r = 0; r < 3; ++r) {
      // Each window is tested on its own, so overlapping windows each count the pixel.
      if (hue >= bounds.hue[r][0] && hue <= bounds.hue[r][1]) ++count[r];
    }
  }
  int regions = 0;
  for (size_t r = 0; r < 3; ++r) {
    // The share is truncated to whole percent.
    s.regionShare[r] = static_cast<uint8_t>(count[r] * 100 / n);
    if (s.regionShare[r] >= minPercent) ++regions;
  }
  return regions;
}

void ComputeDistributions(const AnalysisPixels& px,
                          const std::array<uint64_t, kFeatureBins>& hueBins, Statistics& s) {
  const uint64_t n = px.Count();
  std::array<uint64_t, kFeatureBins> lumaBins{};
  for (int v = 0; v < 256; ++v) {
    const uint64_t c = s.histogram[0][static_cast<size_t>(v)];
    const int bin = v * kFeatureBins / 256;
    lumaBins[static_cast<size_t>(bin)] += 2 * c;
    // Triangular vote as for hue, but the end bins clamp instead of wrapping. The edge bin takes
    // the missing neighbour's vote itself, so each pixel still casts 4.
    lumaBins[static_cast<size_t>(std::max(0, bin - 1))] += c;
    lumaBins[static_cast<size_t>(std::min(kFeatureBins - 1, bin + 1))] += c;
  }
  for (size_t b = 0; b < kFeatureBins; ++b) {
    s.distributions[0][b] = FeatureShare(lumaBins[b], 2 * n);
    s.distributions[1][b] = FeatureShare(hueBins[b], 2 * n);
  }
  const int w = px.width;
  const int h = px.height;
  for (int band = 0; band < kFeatureBins; ++band) {
    // Bands split the rows by integer division. When the height is below kFeatureBins, some bands
    // are empty and read 0.
    const int y0 = band * h / kFeatureBins;
    const int y1 = (band + 1) * h / kFeatureBins;
    uint64_t sum = 0, cnt = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < w; ++x)
        sum += px.luma[static_cast<size_t>(y) * static_cast<size_t>(w) + x];
      cnt += static_cast<uint64_t>(w);
    }
    s.distributions[2][static_cast<size_t>(band)] = RoundedMean(sum, cnt);
  }
}

}  // namespace qen
