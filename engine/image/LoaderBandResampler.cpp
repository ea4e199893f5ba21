/*
 * Bilinear resampling of a band of interleaved rows. Prepare checks the geometry and builds, for
 * each destination column, the two source sample offsets and the horizontal fraction. Resample
 * then walks the destination rows: it blends the two nearest source rows into the float row blend_
 * and interpolates that row across columns with the tables. Prepare must succeed before Resample.
 * The tables stay valid for any number of bands of the same width, while the row count, and so the
 * vertical scale, is given on each call.
 */
#include "engine/image/LoaderBandResampler.h"

#include <cmath>

bool LoaderBandResampler::Prepare(int32_t sourceWidth, int32_t destinationWidth, int32_t channels,
                                  int32_t bytesPerSample) {
  // Only 8- and 16-bit samples are handled. A false return leaves the earlier tables and fields
  // untouched.
  if (sourceWidth <= 0 || destinationWidth <= 0 || channels <= 0 ||
      (bytesPerSample != 1 && bytesPerSample != 2)) {
    return false;
  }
  sourceWidth_ = sourceWidth;
  destinationWidth_ = destinationWidth;
  channels_ = channels;
  bytesPerSample_ = bytesPerSample;
  x0_.resize(destinationWidth);
  x1_.resize(destinationWidth);
  fx_.resize(destinationWidth);
  // Example: 2 source pixels to 4 destination pixels gives sx = 2. Column 3 maps to u = 1.5, so x0
  // = 1, x1 stays 1 because pixel 2 does not exist, and fx = 0.5, which repeats the edge pixel.
  const double sx = static_cast<double>(destinationWidth) / sourceWidth;
  for (int32_t x = 0; x < destinationWidth; ++x) {
    const double u = x / sx;
    int32_t x0 = static_cast<int32_t>(std::floor(u));
    if (x0 > sourceWidth - 1) x0 = sourceWidth - 1;
    const int32_t x1 = x0 + 1 < sourceWidth ? x0 + 1 : x0;
    // Offsets are stored already multiplied by the channel count, so the row loops index the blend
    // row directly.
    x0_[x] = x0 * channels;
    x1_[x] = x1 * channels;
    fx_[x] = static_cast<float>(u - std::floor(u));
  }
  return true;
}

namespace {

// One output row from the vertically blended source row `blend`.
template <typename Sample, int kChannels>
void HorizontalFixed(const float* blend, const int32_t* x0, const int32_t* x1, const float* fx,
                     int32_t width, Sample* out) {
  for (int32_t x = 0; x < width; ++x) {
    const float* p0 = blend + x0[x];
    const float* p1 = blend + x1[x];
    const float f = fx[x];
    for (int c = 0; c < kChannels; ++c) {
      // The cast truncates toward zero, which for non-negative samples is the floor of the
      // interpolated value.
      out[c] = static_cast<Sample>(p0[c] + (p1[c] - p0[c]) * f);
    }
    out += kChannels;
  }
}

}  // namespace

template <typename Sample>
void LoaderBandResampler::HorizontalRow(const float* blend, Sample* out) const {
  const int32_t* x0 = x0_.data();
  const int32_t* x1 = x1_.data();
  const float* fx = fx_.data();
  // Channel counts 1, 3 and 4 get a loop with a compile-time channel count. Any other count takes
  // the generic loop below, which computes the same values.
  switch (channels_) {
    case 1: return HorizontalFixed<Sample, 1>(blend, x0, x1, fx, destinationWidth_, out);
    case 3: return HorizontalFixed<Sample, 3>(blend, x0, x1, fx, destinationWidth_, out);
    case 4: return HorizontalFixed<Sample, 4>(blend, x0, x1, fx, destinationWidth_, out);
    default: break;
  }
  for (int32_t x = 0; x < destinationWidth_; ++x) {
    const float* p0 = blend + x0[x];
    const float* p1 = blend + x1[x];
    for (int32_t c = 0; c < channels_; ++c) {
      out[c] = static_cast<Sample>(p0[c] + (p1[c] - p0[c]) * fx[x]);
    }
    out += channels_;
  }
}

template <typename Sample>
void LoaderBandResampler::ResampleRows(const Sample* source, int32_t sourceRows,
                                       Sample* destination, int32_t destinationRows) const {
  const double sy = static_cast<double>(destinationRows) / sourceRows;
  const size_t sourceStride = static_cast<size_t>(sourceWidth_) * channels_;
  const size_t destinationStride = static_cast<size_t>(destinationWidth_) * channels_;
  // Resample is const but writes this shared scratch row, which is reused on every call.
  blend_.resize(sourceStride);
  float* blend = blend_.data();
  for (int32_t y = 0; y < destinationRows; ++y) {
    const double v = y / sy;
    int32_t y0 = static_cast<int32_t>(std::floor(v));
    // Same clamping as the columns: the last destination rows may map onto the last source row
    // alone, with y1 equal to y0.
    if (y0 > sourceRows - 1) y0 = sourceRows - 1;
    const int32_t y1 = y0 + 1 < sourceRows ? y0 + 1 : y0;
    const float fy = static_cast<float>(v - std::floor(v));
    const Sample* top = source + static_cast<size_t>(y0) * sourceStride;
    const Sample* bottom = source + static_cast<size_t>(y1) * sourceStride;
    // Vertical blend of the two source rows (contiguous, vectorised: each
    // element's arithmetic is the same as one at a time), then the
    // horizontal interpolation of the blend.
#pragma omp simd
    for (size_t i = 0; i < sourceStride; ++i) {
      const float a = top[i];
      blend[i] = a + (static_cast<float>(bottom[i]) - a) * fy;
    }
    HorizontalRow(blend, destination + static_cast<size_t>(y) * destinationStride);
  }
}

bool LoaderBandResampler::Resample(const uint8_t* source, int32_t sourceRows, uint8_t* destination,
                                   int32_t destinationRows) const {
  if (source == nullptr || destination == nullptr || sourceRows <= 0 || destinationRows <= 0 ||
      sourceWidth_ <= 0) {
    return false;
  }
  // For 16-bit samples both byte buffers are read as uint16_t arrays, each row holding width times
  // channels samples.
  if (bytesPerSample_ == 2) {
    ResampleRows(reinterpret_cast<const uint16_t*>(source), sourceRows,
                 reinterpret_cast<uint16_t*>(destination), destinationRows);
  } else {
    ResampleRows(source, sourceRows, destination, destinationRows);
  }
  return true;
}
