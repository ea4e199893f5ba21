/*
 * Pixel operations on one band buffer of 4-byte pixels whose size comes from the band's layout
 * rectangle. DrawTexture scales the part of a strip that falls in the band by nearest neighbour,
 * premultiplies it and blends it over the band; DrawLines strokes lines and FillRect fills
 * rectangles. Every operation wraps the band buffer in a Canvas and ends with Flush, and
 * coordinates are snapped to pixels with CeilTolerant.
 */
#include "engine/layout/GDIImageDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "platform/draw/Canvas.h"

namespace {

// Band geometry from its layout rectangle.
bool BandSize(const CVPI::GLRect& band, int32_t& width, int32_t& rows) {
  const double w = band.Width();
  const double h = band.Height();
  // The negated test also rejects NaN; fractional sizes are truncated.
  if (!(w >= 1 && h >= 1 && w <= 1e6 && h <= 1e6)) return false;
  width = static_cast<int32_t>(w);
  rows = static_cast<int32_t>(h);
  return true;
}

int64_t Clamp64(double v) {
  // NaN fails both tests and becomes -1e15.
  if (!(v > -1e15)) return static_cast<int64_t>(-1e15);
  if (!(v < 1e15)) return static_cast<int64_t>(1e15);
  return static_cast<int64_t>(v);
}

}  // namespace

double GDIImageDrawer::CeilTolerant(double x) {
  if (std::fabs(x) > 1e10) return std::ceil(x);
  // Subtracting a tiny relative amount keeps rounding noise from adding a pixel: 3.0000000001
  // becomes about 2.9999999998, and its ceiling is 3, not 4.
  return std::ceil(x - x * 1e-10);
}

bool GDIImageDrawer::DrawTexture(const CVPI::TextureBox& strip, const CVPI::GLRect& band,
                                 const CVPI::Rect& source, const CVPI::GLRect& destination,
                                 const CVPI::GLRect& visible, uint8_t* bandPixels) {
  int32_t bw = 0;
  int32_t bh = 0;
  if (bandPixels == nullptr || !strip.HasPixels() || !BandSize(band, bw, bh)) return false;
  const CVPI::Rect& p = strip.textureRect;
  if (p.IsEmpty()) return false;
  // An empty crop draws nothing but still counts as success.
  if (source.IsEmpty()) return true;
  const uint64_t stripStride = static_cast<uint64_t>(p.Width()) * 4u;
  // The buffer must hold the whole strip at 4 bytes per pixel.
  if (strip.pixelBytes < stripStride * static_cast<uint64_t>(p.Height())) return false;
  // The destination in layout pixels and the visible part of it in band
  // pixels.
  const int64_t dl = Clamp64(CeilTolerant(destination.left));
  const int64_t dt = Clamp64(CeilTolerant(destination.top));
  const int64_t dw = Clamp64(CeilTolerant(destination.right)) - dl;
  const int64_t dh = Clamp64(CeilTolerant(destination.bottom)) - dt;
  if (dw <= 0 || dh <= 0) return true;
  const int64_t bl = Clamp64(band.left);
  const int64_t bt = Clamp64(band.top);
  // The drawn region is the intersection of the destination, the visible rectangle and the band.
  int64_t x0 = std::max<int64_t>({dl, Clamp64(CeilTolerant(visible.left)), bl});
  int64_t x1 = std::min<int64_t>({dl + dw, Clamp64(CeilTolerant(visible.right)), bl + bw});
  int64_t y0 = std::max<int64_t>({dt, Clamp64(CeilTolerant(visible.top)), bt});
  int64_t y1 = std::min<int64_t>({dt + dh, Clamp64(CeilTolerant(visible.bottom)), bt + bh});
  // Only the rows whose source row this strip holds (the mapping is
  // monotonic, so they are one run).
  const int64_t sh = source.Height();
  const auto sourceRow = [&](int64_t y) {
    return source.top + platform::draw::NearestSourceIndex(y - dt, sh, dh);
  };
  while (y0 < y1 && sourceRow(y0) < p.top) ++y0;
  while (y1 > y0 && sourceRow(y1 - 1) >= p.bottom) --y1;
  if (x0 >= x1 || y0 >= y1) return true;
  // Columns must lie inside the strip too.
  if (source.left < 0 || source.right > p.right) return false;
  const uint64_t vw = static_cast<uint64_t>(x1 - x0);
  const uint64_t vh = static_cast<uint64_t>(y1 - y0);
  std::vector<uint8_t> stretched;
  try {
    stretched.resize(vw * vh * 4u);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The crop's box relative to the strip's first row.
  const CVPI::Rect box{source.left, source.top - p.top, source.right, source.bottom - p.top};
  if (!platform::draw::StretchNearest(strip.pixels.get(), stripStride, box, dw, dh, x0 - dl,
                                      y0 - dt, x1 - dl, y1 - dt, stretched.data(), vw * 4u)) {
    return false;
  }
  // Pixels are premultiplied before BlendOver.
  platform::draw::Premultiply(stretched.data(), vw * vh);
  platform::draw::Canvas canvas(bandPixels, bw, bh, bw * 4);
  return canvas.Ok() &&
         canvas.BlendOver(stretched.data(), static_cast<int32_t>(vw), static_cast<int32_t>(vh),
                          static_cast<int32_t>(vw * 4u), static_cast<int32_t>(x0 - bl),
                          static_cast<int32_t>(y0 - bt)) &&
         canvas.Flush();
}

bool GDIImageDrawer::DrawLines(const std::vector<CVPI::GLRect>& lines, double lineWidth,
                               const CVPI::GLRect& band, uint8_t* bandPixels) {
  int32_t bw = 0;
  int32_t bh = 0;
  if (bandPixels == nullptr || !BandSize(band, bw, bh)) return false;
  const double width = std::ceil(lineWidth);
  // A non-positive, NaN or huge width draws nothing and still returns true.
  if (!(width > 0) || width > 1e6) return true;
  platform::draw::Canvas canvas(bandPixels, bw, bh, bw * 4);
  if (!canvas.Ok()) return false;
  for (const CVPI::GLRect& l : lines) {
    const double top = std::min(l.top, l.bottom);
    const double bottom = std::max(l.top, l.bottom);
    // Lines wholly above or below the band are skipped.
    if (bottom < band.top || top > band.bottom) continue;
    // End points relative to the band, clamped into it.
    const double x0 = std::max(0.0, l.left - band.left);
    const double y0 = std::max(0.0, l.top - band.top);
    const double x1 = std::min(static_cast<double>(bw), l.right - band.left);
    const double y1 = std::min(static_cast<double>(bh), l.bottom - band.top);
    // Odd widths are centred on the pixel the coordinate names, as a pen of
    // that width covers it.
    const double c = std::fmod(width, 2.0) == 1.0 ? 0.5 : 0.0;
    // Each line is stroked with colour components 0, 0, 0.
    if (!canvas.Line(x0 + c, y0 + c, x1 + c, y1 + c, width, 0, 0, 0)) return false;
  }
  return canvas.Flush();
}

bool GDIImageDrawer::FillRect(const CVPI::GLRect& rect, const CVPI::GLRect& band, int32_t color,
                              uint8_t* bandPixels) {
  int32_t bw = 0;
  int32_t bh = 0;
  if (bandPixels == nullptr || !BandSize(band, bw, bh)) return false;
  // The rectangle is clipped to the band, then turned into a band-relative pixel box.
  const CVPI::GLRect r{std::max(rect.left, band.left), std::max(rect.top, band.top),
                       std::min(rect.right, band.right), std::min(rect.bottom, band.bottom)};
  if (r.IsEmpty()) return true;
  const CVPI::Rect box{static_cast<int32_t>(CeilTolerant(r.left - band.left)),
                       static_cast<int32_t>(CeilTolerant(r.top - band.top)),
                       static_cast<int32_t>(CeilTolerant(r.right - band.left)),
                       static_cast<int32_t>(CeilTolerant(r.bottom - band.top))};
  if (box.IsEmpty()) return true;
  const CVPI::Color c(color);
  platform::draw::Canvas canvas(bandPixels, bw, bh, bw * 4);
  return canvas.Ok() && canvas.Fill(box, c.Red(), c.Green(), c.Blue()) && canvas.Flush();
}
