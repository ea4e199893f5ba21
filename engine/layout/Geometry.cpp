/*
 * Deep-copies photograph strips and derives the thumbnail's pixel size from the paper's size.
 */
#include "engine/layout/Geometry.h"

#include <cmath>
#include <cstring>

namespace CVPI {

// Copy construction goes through assignment, so each copy owns its own pixel buffer.
TextureBox::TextureBox(const TextureBox& other) { *this = other; }

TextureBox& TextureBox::operator=(const TextureBox& other) {
  // Without this check, the reset below would free the pixels before they were copied.
  if (this == &other) return *this;
  reserved0 = other.reserved0;
  index = other.index;
  textureRect = other.textureRect;
  textureCoords = other.textureCoords;
  rotation = other.rotation;
  sourceRect = other.sourceRect;
  cachePath = other.cachePath;
  reserved1 = other.reserved1;
  pixels.reset();
  pixelBytes = 0;
  if (other.HasPixels()) {
    pixels.reset(new uint8_t[other.pixelBytes]);
    std::memcpy(pixels.get(), other.pixels.get(), other.pixelBytes);
    pixelBytes = other.pixelBytes;
  }
  return *this;
}

}  // namespace CVPI

bool ThumbnailGeometry(double w, double h, int32_t m, double& scale, int32_t& width,
                       int32_t& height) {
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
  if (m < 1 || m > kMaxThumbnailSide) return false;
  const double ratio = w / h;
  double fw = 0;
  double fh = 0;
  // The longer side gets m pixels and the shorter floor(m × ratio); the 1e-9 keeps a near-whole
  // product from losing a pixel. Example: 297 × 210 with m 1000 gives 1000 × 707.
  if (ratio > 1) {
    scale = m / w;
    fw = m;
    fh = std::floor(m / ratio + 1e-9);
  } else {
    scale = m / h;
    fw = std::floor(ratio * m + 1e-9);
    fh = m;
  }
  // Very thin paper fails: 1000 × 1 with m 100 floors the short side to 0.
  if (!(fw >= 1 && fh >= 1 && fw <= kMaxThumbnailSide && fh <= kMaxThumbnailSide)) return false;
  width = static_cast<int32_t>(fw);
  height = static_cast<int32_t>(fh);
  return true;
}
