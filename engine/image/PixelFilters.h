// The per-image pixel filters that need no colour management: gray
// conversion, the separable Gaussian blur (band-parallel) and the gamma
// table. Made on the stack for one image; the free pixel operations are in
// PixelOps.h.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image/PixelOps.h"

namespace CI {

class PixelFilters {
 public:
  // sixteenBit: samples are 16-bit little-endian words instead of bytes.
  explicit PixelFilters(bool sixteenBit = false);
  PixelFilters(const PixelFilters&) = delete;
  PixelFilters& operator=(const PixelFilters&) = delete;
  virtual ~PixelFilters();

  // ARGB gray conversion in place: g = (30 R + 59 G + 11 B) / 100, alpha kept.
  void GrayScale(uint8_t* buffer, int32_t width, int32_t height) const;

  // Normalised Gaussian weights exp(-k^2 / 2r^2) for k = -r .. r (length
  // 2r + 1). A non-positive radius, or one above kMaxRadius, leaves no kernel.
  void MakeGaussianKernel(int32_t radius);
  // Larger radii are refused: their scratch rows alone would take hundreds
  // of megabytes, and far wider kernels than any shading needs.
  static constexpr int32_t kMaxRadius = 4096;
  const std::vector<double>& Kernel() const { return kernel_; }

  // Whole-image blur in place, all four samples of each pixel: a vertical
  // pass into a scratch image, then a horizontal pass back. Nothing happens
  // for a missing buffer, a non-positive size or a non-positive radius; false
  // only when the blur could not be done (no memory, radius too large).
  bool GaussianBlur(uint8_t* buffer, int32_t width, int32_t height, int32_t radius);

  // One one-dimensional pass of the current kernel from src into dst (never
  // the same buffer). With rectangles, only pixels inside one of them (edges
  // inclusive) are written, and neighbours are clamped into the bounding box
  // of all rectangles; with keepFourth the fourth sample of each pixel is
  // left unwritten. Rows run in 16 bands in parallel. False without a kernel,
  // a missing buffer or a non-positive size.
  bool BlurPass(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                const std::vector<CVPI::Rect>& rects, bool vertical, bool keepFourth) const;

  // 256 entries: 0 -> 0, 255 -> 255, i -> floor((i/255)^(1/x) * 255).
  // Nothing for x <= 0.
  void MakeGammaTable(double exponent);
  const std::vector<int32_t>& GammaTable() const { return gamma_; }

  bool IsSixteenBit() const { return sixteenBit_ != 0; }
  int32_t Channels() const { return channels_; }
  int32_t BytesPerSample() const { return bytesPerSample_; }

 private:
  int32_t sixteenBit_ = 0;
  int32_t channels_ = 4;
  int32_t bytesPerSample_ = 1;
  std::vector<int32_t> gamma_;
  std::vector<double> kernel_;
};

}  // namespace CI
