/*
 * Shrinks a source image to a small 8-bit RGB analysis image and computes statistics over it.
 * Begin sizes the image and a centred crop from the source dimensions, maps crop columns to
 * analysis columns, creates converters to the reference encoding and to Lab, and derives hue and
 * chroma bounds from the reference table. Feed then takes consecutive source rows across calls and
 * fills analysis rows; Finish derives luma and Lab and fills Statistics. Feed and Finish return
 * false until Begin has allocated the image.
 */
#include "engine/enhance/QENAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "engine/enhance/QENImageStatistics.h"
#include "engine/enhance/QENReference.h"

namespace qen {

bool ComputeAnalysisLayout(int w, int h, AnalysisLayout& l) {
  if (w < kMinAnalysisSide || h < kMinAnalysisSide) return false;
  const int shorter = std::min(w, h);
  const int longer = std::max(w, h);
  // The long side keeps the source aspect ratio but is capped: 6000 x 3000 gives 480, capped to
  // 320, so 320 x 240, and the crop is 4000 x 3000 starting at left 1000.
  const int analysisLong = static_cast<int>(std::min<int64_t>(
      kMaxAnalysisLong, static_cast<int64_t>(longer) * kMinAnalysisSide / shorter));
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
  // Scales r by height/cropHeight in 1/256 steps and rounds to nearest; with cropHeight 3000 and
  // height 240, the last row 2999 gives 240, one past the end, which callers must reject or clamp.
  return static_cast<int>((r * layout_.height * 256 / layout_.cropHeight + 128) / 256);
}

int Analysis::AnalysisColumn(int64_t c) const {
  return static_cast<int>((c * layout_.width * 256 / layout_.cropWidth + 128) / 256);
}

int32_t Analysis::Begin(const Geometry& g, const RgbDescriptor& source) {
  if (!g.valid || !IsRgbFormat(g.inFormat)) return kErrBadArgument;
  if (!ComputeAnalysisLayout(g.analysisSourceWidth, g.analysisSourceHeight, layout_))
    return kErrBadArgument;
  geometry_ = g;
  // Restarts the row count so Feed treats its next rows as the top of the source.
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
    // Clamped because rounding sends the last crop columns to width itself.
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
    toLab_.Convert(
        &table[static_cast<size_t>(ref::kReferenceTriplets) + static_cast<size_t>(i) * 3], lab, 1);
    hue[static_cast<size_t>(i)] = LabHue(lab);
    chroma[static_cast<size_t>(i)] = LabChroma(lab);
  }
  // Reference triplets 2r and 2r+1 bound region r, widened by 15 degrees on each side: hues 20 and
  // 50 give [5, 65].
  for (size_t r = 0; r < 3; ++r) {
    const double a = hue[r * 2];
    const double b = hue[r * 2 + 1];
    regionHue_[r] = {std::min(a, b) - 15.0, std::max(a, b) + 15.0};
  }
  // The neutral bound is the larger of the table value and the chroma of triplet 6, so the table
  // value acts as a floor.
  neutralChroma_ = std::max<double>(table[ref::kNeutralChroma], chroma[6]);
  regionChroma_ = table[ref::kRegionChroma];
  return kOk;
}

bool Analysis::Feed(const uint8_t* rows, int count, int rowBytes) {
  // Rejects an unallocated image, null rows, a negative count, or rows shorter than width times
  // the format's pixel bytes (doubled at 16 bits), before consuming anything.
  if (image_.empty() || rows == nullptr || count < 0) return false;
  const PixelFormat& f = kPixelFormats[static_cast<size_t>(geometry_.inFormat)];
  const bool wide = geometry_.bits == 16;
  const int sampleBytes = wide ? 2 : 1;
  if (rowBytes < static_cast<int64_t>(geometry_.width) * f.bytes * sampleBytes) return false;
  // Box-averages across all crop columns when the crop is wider than the analysis image; otherwise
  // columns are taken one to one.
  const bool averaging = layout_.cropWidth > layout_.width;
  for (int i = 0; i < count; ++i) {
    const int64_t sourceRow = rowsFed_ + i;
    if (sourceRow >= geometry_.analysisSourceHeight) break;
    const int64_t r = sourceRow - layout_.cropTop;
    if (r < 0 || r >= layout_.cropHeight) continue;
    const int ar = AnalysisRow(r);
    // Rows are point-sampled: with cropHeight 3000 and height 240, source rows 0 to 6 all map to
    // analysis row 0 and only row 0 is kept; row 7 starts row 1.
    if (ar >= layout_.height || (r > 0 && AnalysisRow(r - 1) == ar)) continue;
    const uint8_t* row = rows + static_cast<int64_t>(i) * rowBytes;
    auto sample16 = [&](int64_t x, int pos) -> uint32_t {
      const uint8_t* p = row + (x * f.bytes + pos) * sampleBytes;
      if (wide) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      // Widening by 257 maps 255 to 65535, so both depths share the final >> 8: 200 x 257 = 51400,
      // and 51400 >> 8 = 200.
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
        // At least 1, so an analysis column that no crop column mapped to divides by one instead
        // of zero.
        const uint32_t n = std::max(1u, columnCount_[ac]);
        for (size_t c = 0; c < 3; ++c)
          out[ac * 3 + c] = static_cast<uint8_t>((columnSum_[ac * 3 + c] / n) >> 8);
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
  // Advances by the whole count, including rows skipped outside the crop or past the source
  // height.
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
  const size_t n = static_cast<size_t>(layout_.width) * static_cast<size_t>(layout_.height);
  std::vector<uint8_t> luma(n);
  std::vector<uint8_t> lab(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &image_[i * 3];
    luma[i] = static_cast<uint8_t>(Luma(p[0], p[1], p[2]));
  }
  toLab_.Convert(image_.data(), lab.data(), static_cast<int>(n));
  const AnalysisPixels px{image_.data(), luma.data(), lab.data(), layout_.width, layout_.height};

  s.pixelCount = static_cast<uint32_t>(n);
  // Must run first: the spread and the dark and light colours read the histogram[0] filled here.
  ComputeHistograms(px, s);
  s.spread = HistogramSpread(s.histogram[0]);
  s.vividness = ComputeVividness(px);
  s.dark = ExtremeColour(px, s.histogram[0], true, table[ref::kDarkPerMille]);
  s.light = ExtremeColour(px, s.histogram[0], false, table[ref::kLightPerMille]);
  s.neutral = NeutralColour(px, table[ref::kMidLow], table[ref::kMidHigh], neutralChroma_);
  ComputeBlockGrid(px, s);
  s.regions = ComputeRegionShares(px, RegionBounds{regionHue_, regionChroma_},
                                  table[ref::kRegionPercent], s);
  ComputeDistributions(px, HueHistogram(px, toReference_), s);
  // Set only after every step has run; the early false return leaves the statistics reset.
  s.valid = true;
  return true;
}

}  // namespace qen
