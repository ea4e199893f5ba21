/*
 * Computes a photograph's strip layout: the texture height, the strip count and, for each strip,
 * its texture rows, normalised coordinates and raw-file source rectangle. DisplayTrimming turns
 * trimming back to display orientation.
 */
#include "engine/layout/StripGeometry.h"

#include <algorithm>
#include <limits>

#include "engine/layout/PageInfo.h"

namespace strips {

// Always a whole number of strips strictly above H: 479 gives 480, 480 gives 720, 0 gives 240.
int64_t TextureHeight(int64_t height) { return (height / kRows + 1) * kRows; }

// Rounds up; for a height from TextureHeight the division is exact.
int64_t StripCount(int64_t textureHeight) { return (textureHeight + kRows - 1) / kRows; }

CVPI::Rect SourceRect(int32_t index, int32_t width, int32_t height, int32_t rotation) {
  const int64_t l = static_cast<int64_t>(index) * kRows;
  const int64_t o = std::min<int64_t>(l + kRows, height);
  // Strip 2 of H = 500 covers rows 480 to 500; strip 2 of H = 480 is empty.
  if (o <= l) return {0, 0, 0, 0};
  const int32_t li = static_cast<int32_t>(l);
  const int32_t oi = static_cast<int32_t>(o);
  switch (LayoutInfo::NormalizeRotation(rotation)) {
    case 90: return {li, 0, oi, width};
    case 180: return {0, height - oi, width, height - li};
    case 270: return {height - oi, 0, height - li, width};
    default: return {0, li, width, oi};
  }
}

std::vector<CVPI::TextureBox> Cut(int32_t width, int32_t height, int32_t rotation) {
  std::vector<CVPI::TextureBox> out;
  if (width <= 0 || height <= 0) return out;
  const int64_t ht = TextureHeight(height);
  // Checked in 64 bits before any row is cast to 32 bits.
  if (ht > std::numeric_limits<int32_t>::max()) return out;
  const int64_t n = StripCount(ht);
  out.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    CVPI::TextureBox box;
    box.index = static_cast<int32_t>(i);
    const int32_t top = static_cast<int32_t>(i * kRows);
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(i * kRows + kRows, ht));
    box.textureRect = {0, top, width, bottom};
    // Fractions of Ht: strip 0 of Ht = 720 spans 0 to 1/3.
    box.textureCoords = {0, static_cast<double>(top) / static_cast<double>(ht), 1.0,
                         static_cast<double>(bottom) / static_cast<double>(ht)};
    box.rotation = rotation;
    box.sourceRect = SourceRect(box.index, width, height, rotation);
    out.push_back(std::move(box));
  }
  return out;
}

CVPI::Rect DisplayTrimming(const CVPI::Rect& t, int32_t rotation) {
  switch (LayoutInfo::NormalizeRotation(rotation)) {
    case 0: return t;
    // A turn by 90 moves each side one place: the own bottom shows on the left, left on top, top
    // on the right and right at the bottom.
    case 90: return {t.bottom, t.left, t.top, t.right};
    case 180: return {t.right, t.bottom, t.left, t.top};
    case 270: return {t.top, t.right, t.bottom, t.left};
    // Any other normalised rotation gives no trimming.
    default: return {0, 0, 0, 0};
  }
}

}  // namespace strips
