#include "engine/enhance/QENAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <new>

#include "engine/enhance/QENReference.h"

namespace qen {

namespace {

double LabHue(const uint8_t lab[3]) {
  double h = std::atan2(lab[2] - 128.0, lab[1] - 128.0) * 180.0 / std::numbers::pi;
  return h < 0 ? h + 360.0 : h;
}

double LabChroma(const uint8_t lab[3]) { return std::hypot(lab[1] - 128.0, lab[2] - 128.0); }

uint8_t FeatureShare(uint64_t count, uint64_t total) {
  if (total == 0) return 0;
  // Four times the share, in 1/255: an even spread over 25 bins reads about 41.
  return static_cast<uint8_t>(std::min<uint64_t>(255, (count * 1020 + total / 2) / total));
}

}  // namespace

bool ComputeAnalysisLayout(int w, int h, AnalysisLayout& l) {
  if (w < kMinAnalysisSide || h < kMinAnalysisSide) return false;
  const int shorter = std::min(w, h);
  const int longer = std::max(w, h);
  const int analysisLong =
      static_cast<int>(std::min<int64_t>(kMaxAnalysisLong, static_cast<int64_t>(longer) * kMinAnalysisSide / shorter));
  l.width = w >= h ? analysisLong : kMinAnalysisSide;
  l.height = w >= h ? kMinAnalysisSide : analysisLong;
  // Central crop with the analysis aspect ratio; the odd pixel goes from the right or bottom.
  if (static_cast<int64_t>(w) * l.height > static_cast<int64_t>(h) * l.width) {
    l.cropHeight = h;
    l.cropWidth = static_cast<int>(static_cast<int64_t>(h) * l.width / l.height);
    l.cropLeft = (w - l.cropWidth) / 2;
    l.cropTop = 0;
  } else {
    l.cropWidth = w;
    l.cropHeight = static_cast<int>(static_cast<int64_t>(w) * l.height / l.width);
    l.cropTop = (h - l.cropHeight) / 2;
    l.cropLeft = 0;
  }
  return true;
}

int Analysis::AnalysisRow(int64_t r) const {
  return static_cast<int>((r * layout_.height * 256 / layout_.cropHeight + 128) / 256);
}

int Analysis::AnalysisColumn(int64_t c) const {
  return static_cast<int>((c * layout_.width * 256 / layout_.cropWidth + 128) / 256);
}

int32_t Analysis::Begin(const Geometry& g, const RgbDescriptor& source) {
  if (!g.valid || !IsRgbFormat(g.inFormat)) return kErrBadArgument;
  if (!ComputeAnalysisLayout(g.analysisSourceWidth, g.analysisSourceHeight, layout_)) return kErrBadArgument;
  geometry_ = g;
  rowsFed_ = 0;
  try {
    image_.assign(static_cast<size_t>(layout_.width) * layout_.height * 3, 0);
    columnOf_.resize(static_cast<size_t>(layout_.cropWidth));
    columnSum_.assign(static_cast<size_t>(layout_.width) * 3, 0);
    columnCount_.assign(static_cast<size_t>(layout_.width), 0);
  } catch (const std::bad_alloc&) {
    return kErrBadArgument;
  }
  for (int x = 0; x < layout_.cropWidth; ++x) {
    columnOf_[static_cast<size_t>(x)] = std::min(layout_.width - 1, AnalysisColumn(x));
  }
  int32_t code = toReference_.Create(kEncDeviceRgb, kEncReferenceRgb, &source, nullptr);
  if (code != kOk) return code;
  code = toLab_.Create(kEncDeviceRgb, kEncLab, &source, nullptr);
  if (code != kOk) return code;

  // Colour-region bounds from the reference colours, expressed in Lab.
  const auto& table = ReferenceTable();
  std::array<double, ref::kTripletCount> hue{};
  std::array<double, ref::kTripletCount> chroma{};
  for (int i = 0; i < ref::kTripletCount; ++i) {
    uint8_t lab[3];
    toLab_.Convert(&table[static_cast<size_t>(ref::kReferenceTriplets + i * 3)], lab, 1);
    hue[static_cast<size_t>(i)] = LabHue(lab);
    chroma[static_cast<size_t>(i)] = LabChroma(lab);
  }
  for (size_t r = 0; r < 3; ++r) {
    const double a = hue[r * 2];
    const double b = hue[r * 2 + 1];
    regionHue_[r] = {std::min(a, b) - 15.0, std::max(a, b) + 15.0};
  }
  neutralChroma_ = std::max<double>(table[ref::kNeutralChroma], chroma[6]);
  regionChroma_ = table[ref::kRegionChroma];
  return kOk;
}

bool Analysis::Feed(const uint8_t* rows, int count, int rowBytes) {
  if (image_.empty() || rows == nullptr || count < 0) return false;
  const PixelFormat& f = kPixelFormats[static_cast<size_t>(geometry_.inFormat)];
  const bool wide = geometry_.bits == 16;
  const int sampleBytes = wide ? 2 : 1;
  if (rowBytes < static_cast<int64_t>(geometry_.width) * f.bytes * sampleBytes) return false;
  const bool averaging = layout_.cropWidth > layout_.width;
  for (int i = 0; i < count; ++i) {
    const int64_t sourceRow = rowsFed_ + i;
    if (sourceRow >= geometry_.analysisSourceHeight) break;
    const int64_t r = sourceRow - layout_.cropTop;
    if (r < 0 || r >= layout_.cropHeight) continue;
    const int ar = AnalysisRow(r);
    if (ar >= layout_.height || (r > 0 && AnalysisRow(r - 1) == ar)) continue;
    const uint8_t* row = rows + static_cast<int64_t>(i) * rowBytes;
    auto sample16 = [&](int64_t x, int pos) -> uint32_t {
      const uint8_t* p = row + (x * f.bytes + pos) * sampleBytes;
      if (wide) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      return static_cast<uint32_t>(*p) * 257u;
    };
    uint8_t* out = &image_[static_cast<size_t>(ar) * layout_.width * 3];
    if (averaging) {
      std::fill(columnSum_.begin(), columnSum_.end(), 0u);
      std::fill(columnCount_.begin(), columnCount_.end(), 0u);
      for (int x = 0; x < layout_.cropWidth; ++x) {
        const size_t ac = static_cast<size_t>(columnOf_[static_cast<size_t>(x)]);
        const int64_t sx = layout_.cropLeft + x;
        columnSum_[ac * 3] += sample16(sx, f.red);
        columnSum_[ac * 3 + 1] += sample16(sx, f.green);
        columnSum_[ac * 3 + 2] += sample16(sx, f.blue);
        ++columnCount_[ac];
      }
      for (size_t ac = 0; ac < static_cast<size_t>(layout_.width); ++ac) {
        const uint32_t n = std::max(1u, columnCount_[ac]);
        for (size_t c = 0; c < 3; ++c) out[ac * 3 + c] = static_cast<uint8_t>((columnSum_[ac * 3 + c] / n) >> 8);
      }
    } else {
      for (int ac = 0; ac < layout_.width; ++ac) {
        const int64_t sx = layout_.cropLeft + std::min(ac, layout_.cropWidth - 1);
        out[ac * 3] = static_cast<uint8_t>(sample16(sx, f.red) >> 8);
        out[ac * 3 + 1] = static_cast<uint8_t>(sample16(sx, f.green) >> 8);
        out[ac * 3 + 2] = static_cast<uint8_t>(sample16(sx, f.blue) >> 8);
      }
    }
  }
  rowsFed_ += count;
  return true;
}

bool Analysis::Finish(Statistics& s) const {
  // The scene values belong to the scene analysis and survive a recount.
  const auto scene = s.scene;
  const int32_t rawScene = s.rawScene;
  s = Statistics{};
  s.scene = scene;
  s.rawScene = rawScene;
  if (image_.empty()) return false;
  const auto& table = ReferenceTable();
  const int w = layout_.width;
  const int h = layout_.height;
  const size_t n = static_cast<size_t>(w) * h;
  s.pixelCount = static_cast<uint32_t>(n);

  std::vector<uint8_t> luma(n);
  std::vector<uint8_t> lab(n * 3);
  toLab_.Convert(image_.data(), lab.data(), static_cast<int>(n));
  std::array<uint8_t, 4> mn{255, 255, 255, 255};
  std::array<uint8_t, 4> mx{};
  uint64_t satSum = 0, satCount = 0;
  std::array<uint64_t, kFeatureBins> hueBins{};
  std::array<uint64_t, 3> regionCount{};
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &image_[i * 3];
    const uint8_t y = static_cast<uint8_t>(Luma(p[0], p[1], p[2]));
    luma[i] = y;
    const uint8_t v4[4] = {y, p[0], p[1], p[2]};
    for (size_t c = 0; c < 4; ++c) {
      ++s.histogram[c][v4[c]];
      mn[c] = std::min(mn[c], v4[c]);
      mx[c] = std::max(mx[c], v4[c]);
    }
    const int hi = std::max({p[0], p[1], p[2]});
    const int lo = std::min({p[0], p[1], p[2]});
    if (hi >= 32) {
      const int sat = (hi - lo) * 255 / hi;
      satSum += static_cast<uint64_t>(sat);
      ++satCount;
      if (sat >= 51) {
        // Hue histogram of the coloured pixels in the reference space, bins
        // centred on multiples of 14.4 degrees.
        uint8_t rgb[3];
        toReference_.Convert(p, rgb, 1);
        const int r = rgb[0], g = rgb[1], b = rgb[2];
        const int vmax = std::max({r, g, b}), vmin = std::min({r, g, b});
        if (vmax > vmin) {
          const double d = vmax - vmin;
          double hue;
          if (vmax == r) hue = std::fmod((g - b) / d + 6.0, 6.0);
          else if (vmax == g) hue = (b - r) / d + 2.0;
          else hue = (r - g) / d + 4.0;
          const double deg = hue * 60.0;
          const int bin = static_cast<int>(std::floor((deg + 7.2) / 14.4)) % kFeatureBins;
          // Triangular vote so that every hue reaches an even-numbered bin.
          hueBins[static_cast<size_t>(bin)] += 2;
          ++hueBins[static_cast<size_t>((bin + 1) % kFeatureBins)];
          ++hueBins[static_cast<size_t>((bin + kFeatureBins - 1) % kFeatureBins)];
        }
      }
    }
    const uint8_t* l = &lab[i * 3];
    if (LabChroma(l) >= regionChroma_) {
      const double hue = LabHue(l);
      for (size_t r = 0; r < 3; ++r) {
        if (hue >= regionHue_[r][0] && hue <= regionHue_[r][1]) ++regionCount[r];
      }
    }
  }
  s.minimum = mn;
  s.maximum = mx;
  s.vividness = static_cast<uint8_t>(satCount ? std::min<uint64_t>(255, (satSum + satCount / 2) / satCount) : 0);
  s.spread = HistogramSpread(s.histogram[0]);

  // Dark and light colours: means of the darkest and lightest shares of pixels.
  auto extremeColour = [&](bool darkEnd, int perMille, std::array<uint8_t, 4>& out) {
    const uint64_t want = std::max<uint64_t>(1, n * static_cast<uint64_t>(perMille) / 1000);
    uint64_t seen = 0;
    int cut = darkEnd ? 0 : 255;
    for (int k = 0; k < 256; ++k) {
      const int v = darkEnd ? k : 255 - k;
      seen += s.histogram[0][static_cast<size_t>(v)];
      cut = v;
      if (seen >= want) break;
    }
    std::array<uint64_t, 4> sum{};
    uint64_t count = 0;
    for (size_t i = 0; i < n; ++i) {
      if (darkEnd ? luma[i] > cut : luma[i] < cut) continue;
      sum[0] += luma[i];
      for (size_t c = 0; c < 3; ++c) sum[c + 1] += image_[i * 3 + c];
      ++count;
    }
    for (size_t c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(count ? (sum[c] + count / 2) / count : 0);
  };
  extremeColour(true, table[ref::kDarkPerMille], s.dark);
  extremeColour(false, table[ref::kLightPerMille], s.light);

  // Reference neutral colour: the mean of the mid-tone pixels that are not
  // strongly coloured (a cast shifts them all alike).
  {
    std::array<uint64_t, 3> mid{}, all{};
    uint64_t midCount = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = &image_[i * 3];
      for (size_t c = 0; c < 3; ++c) all[c] += p[c];
      if (luma[i] < table[ref::kMidLow] || luma[i] > table[ref::kMidHigh]) continue;
      if (LabChroma(&lab[i * 3]) > neutralChroma_) continue;
      for (size_t c = 0; c < 3; ++c) mid[c] += p[c];
      ++midCount;
    }
    if (midCount * 20 >= n) {
      for (size_t c = 0; c < 3; ++c) s.neutral[c] = static_cast<uint8_t>((mid[c] + midCount / 2) / midCount);
    } else {
      // Nothing in the picture is near neutral (foliage, a sunset): its
      // colour is the subject, not a cast, so the neutral colour is gray.
      const uint8_t y = static_cast<uint8_t>(Luma(static_cast<int>(all[0] / n), static_cast<int>(all[1] / n),
                                                  static_cast<int>(all[2] / n)));
      s.neutral = {y, y, y};
    }
  }

  // Block grid: mean and standard deviation of luma.
  const int bw = w / kGridSize, bh = h / kGridSize;
  for (int by = 0; by < kGridSize; ++by) {
    const int y0 = by * bh, y1 = by == kGridSize - 1 ? h : y0 + bh;
    for (int bx = 0; bx < kGridSize; ++bx) {
      const int x0 = bx * bw, x1 = bx == kGridSize - 1 ? w : x0 + bw;
      uint64_t sum = 0, sq = 0, cnt = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint64_t v = luma[static_cast<size_t>(y) * w + x];
          sum += v;
          sq += v * v;
          ++cnt;
        }
      }
      const double mean = cnt ? static_cast<double>(sum) / cnt : 0.0;
      const double var = cnt ? std::max(0.0, static_cast<double>(sq) / cnt - mean * mean) : 0.0;
      s.blockMean[static_cast<size_t>(by * kGridSize + bx)] = static_cast<uint8_t>(std::lround(mean));
      s.blockDetail[static_cast<size_t>(by * kGridSize + bx)] =
          static_cast<uint8_t>(std::min(255L, std::lround(std::sqrt(var))));
    }
  }

  // Colour regions and S1, the number of regions that cover a noticeable share.
  int regions = 0;
  for (size_t r = 0; r < 3; ++r) {
    s.regionShare[r] = static_cast<uint8_t>(regionCount[r] * 100 / n);
    if (s.regionShare[r] >= table[ref::kRegionPercent]) ++regions;
  }

  // Classifier distributions.
  std::array<uint64_t, kFeatureBins> lumaBins{};
  for (int v = 0; v < 256; ++v) {
    const uint64_t c = s.histogram[0][static_cast<size_t>(v)];
    const int bin = v * kFeatureBins / 256;
    lumaBins[static_cast<size_t>(bin)] += 2 * c;
    lumaBins[static_cast<size_t>(std::max(0, bin - 1))] += c;
    lumaBins[static_cast<size_t>(std::min(kFeatureBins - 1, bin + 1))] += c;
  }
  for (size_t b = 0; b < kFeatureBins; ++b) {
    s.distributions[0][b] = FeatureShare(lumaBins[b], 2 * n);
    s.distributions[1][b] = FeatureShare(hueBins[b], 2 * n);
  }
  for (int band = 0; band < kFeatureBins; ++band) {
    const int y0 = band * h / kFeatureBins, y1 = (band + 1) * h / kFeatureBins;
    uint64_t sum = 0, cnt = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < w; ++x) sum += luma[static_cast<size_t>(y) * w + x];
      cnt += static_cast<uint64_t>(w);
    }
    s.distributions[2][static_cast<size_t>(band)] = static_cast<uint8_t>(cnt ? (sum + cnt / 2) / cnt : 0);
  }

  s.regions = regions;
  s.scene = scene;
  s.rawScene = rawScene;
  s.valid = true;
  return true;
}

}  // namespace qen
