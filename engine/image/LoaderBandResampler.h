// Bilinear reduction of one row band, as the band decoders use it: every
// output pixel (x, y) samples the source at (x / sx, y / sy) with
// sx = destination width / source width and sy = destination rows / source
// rows of the band, and takes P00 + (P10 - P00) fx + (P01 - P00) fy +
// (P11 + P00 - P10 - P01) fx fy truncated, computed as a vertical blend of
// the two source rows followed by a horizontal interpolation. 8-bit samples
// are interpolated byte by byte; 16-bit samples as whole 16-bit values. The
// column tables are built once per decode and reused for every band.
#pragma once

#include <cstdint>
#include <vector>

class LoaderBandResampler {
 public:
  // Prepares for rows of sourceWidth pixels resampled to destinationWidth
  // pixels of `channels` samples of bytesPerSample (1 or 2) bytes each.
  bool Prepare(int32_t sourceWidth, int32_t destinationWidth, int32_t channels,
               int32_t bytesPerSample);
  // Resamples sourceRows rows into destinationRows rows. The buffers must
  // not overlap.
  bool Resample(const uint8_t* source, int32_t sourceRows, uint8_t* destination,
                int32_t destinationRows) const;

 private:
  template <typename Sample>
  void ResampleRows(const Sample* source, int32_t sourceRows, Sample* destination,
                    int32_t destinationRows) const;
  template <typename Sample>
  void HorizontalRow(const float* blend, Sample* out) const;

  int32_t sourceWidth_ = 0;
  int32_t destinationWidth_ = 0;
  int32_t channels_ = 0;
  int32_t bytesPerSample_ = 1;
  // Per destination column: sample index of x0 and x1, and fx.
  std::vector<int32_t> x0_;
  std::vector<int32_t> x1_;
  std::vector<float> fx_;
  // One vertically blended source row.
  mutable std::vector<float> blend_;
};
