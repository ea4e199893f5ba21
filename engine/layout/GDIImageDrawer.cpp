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
  if (!(w >= 1 && h >= 1 && w <= 1e6 && h <= 1e6)) return false;
  width = static_cast<int32_t>(w);
  rows = static_cast<int32_t>(h);
  return true;
}

int64_t Clamp64(double v) {
  if (!(v > -1e15)) return static_cast<int64_t>(-1e15);
  if (!(v < 1e15)) return static_cast<int64_t>(1e15);
  return static_cast<int64_t>(v);
}

}  // namespace

double GDIImageDrawer::CeilTolerant(double x) {
  if (std::fabs(x) > 1e10) return std::ceil(x);
  return std::ceil(x - x * 1e-10);
}

bool GDIImageDrawer::DrawTexture(const CVPI::TextureBox& strip, const CVPI::GLRect& band,
                                 const CVPI::GLRect& part, const CVPI::GLRect& destPart,
                                 uint8_t* bandPixels) {
  int32_t bw = 0;
  int32_t bh = 0;
  if (bandPixels == nullptr || !strip.HasPixels() || !BandSize(band, bw, bh)) return false;
  const CVPI::GLRect& c = strip.textureCoords;
  const CVPI::Rect& p = strip.textureRect;
  if (!(c.right > c.left) || !(c.bottom > c.top) || p.IsEmpty()) return false;
  const double kx = std::trunc(static_cast<double>(p.Width()) / (c.right - c.left) + 1e-9);
  const double ky = std::trunc(static_cast<double>(p.Height()) / (c.bottom - c.top) + 1e-9);
  int64_t sl = Clamp64(CeilTolerant(std::max(part.left, c.left) * kx));
  int64_t st = Clamp64(CeilTolerant(std::max(part.top, c.top) * ky));
  const int64_t sr = Clamp64(CeilTolerant(std::min(part.right, c.right) * kx));
  const int64_t sb = Clamp64(CeilTolerant(std::min(part.bottom, c.bottom) * ky));
  if (sl >= sr) sl = sr - 1;
  if (st >= sb) st = sb - 1;
  // Rows counted from the strip's first texture row; never outside it.
  platform::draw::PixelBox src{static_cast<int32_t>(std::clamp<int64_t>(sl - p.left, 0, p.Width())),
                               static_cast<int32_t>(std::clamp<int64_t>(st - p.top, 0, p.Height())),
                               static_cast<int32_t>(std::clamp<int64_t>(sr - p.left, 0, p.Width())),
                               static_cast<int32_t>(std::clamp<int64_t>(sb - p.top, 0, p.Height()))};
  if (src.IsEmpty()) return true;
  const uint64_t stripStride = static_cast<uint64_t>(p.Width()) * 4u;
  if (strip.pixelBytes < stripStride * static_cast<uint64_t>(p.Height())) return false;
  // The destination in band pixels.
  const int64_t dl = Clamp64(CeilTolerant(bw * destPart.left));
  const int64_t dt = Clamp64(CeilTolerant(bh * destPart.top));
  const int64_t dr = Clamp64(CeilTolerant(bw * destPart.right));
  const int64_t db = Clamp64(CeilTolerant(bh * destPart.bottom));
  if (dl >= dr || dt >= db) return true;
  const int64_t x0 = std::max<int64_t>(dl, 0);
  const int64_t y0 = std::max<int64_t>(dt, 0);
  const int64_t x1 = std::min<int64_t>(dr, bw);
  const int64_t y1 = std::min<int64_t>(db, bh);
  if (x0 >= x1 || y0 >= y1) return true;
  const uint64_t vw = static_cast<uint64_t>(x1 - x0);
  const uint64_t vh = static_cast<uint64_t>(y1 - y0);
  std::vector<uint8_t> stretched;
  try {
    stretched.resize(vw * vh * 4u);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!platform::draw::StretchNearest(strip.pixels.get(), stripStride, src, dr - dl, db - dt, x0 - dl,
                                      y0 - dt, x1 - dl, y1 - dt, stretched.data(), vw * 4u)) {
    return false;
  }
  platform::draw::Premultiply(stretched.data(), vw * vh);
  platform::draw::Canvas canvas(bandPixels, bw, bh, bw * 4);
  return canvas.Ok() &&
         canvas.BlendOver(stretched.data(), static_cast<int32_t>(vw), static_cast<int32_t>(vh),
                          static_cast<int32_t>(vw * 4u), static_cast<int32_t>(x0), static_cast<int32_t>(y0)) &&
         canvas.Flush();
}

bool GDIImageDrawer::DrawLines(const std::vector<CVPI::GLRect>& lines, double lineWidth,
                               const CVPI::GLRect& band, uint8_t* bandPixels) {
  int32_t bw = 0;
  int32_t bh = 0;
  if (bandPixels == nullptr || !BandSize(band, bw, bh)) return false;
  const double width = std::ceil(lineWidth);
  if (!(width > 0) || width > 1e6) return true;
  platform::draw::Canvas canvas(bandPixels, bw, bh, bw * 4);
  if (!canvas.Ok()) return false;
  for (const CVPI::GLRect& l : lines) {
    const double top = std::min(l.top, l.bottom);
    const double bottom = std::max(l.top, l.bottom);
    if (bottom < band.top || top > band.bottom) continue;
    // End points relative to the band, clamped into it.
    const double x0 = std::max(0.0, l.left - band.left);
    const double y0 = std::max(0.0, l.top - band.top);
    const double x1 = std::min(static_cast<double>(bw), l.right - band.left);
    const double y1 = std::min(static_cast<double>(bh), l.bottom - band.top);
    if (!canvas.Line(x0, y0, x1, y1, width, 0, 0, 0)) return false;
  }
  return canvas.Flush();
}

bool GDIImageDrawer::FillRect(const CVPI::GLRect& rect, const CVPI::GLRect& band, int32_t color,
                              uint8_t* bandPixels) {
  int32_t bw = 0;
  int32_t bh = 0;
  if (bandPixels == nullptr || !BandSize(band, bw, bh)) return false;
  const CVPI::GLRect r{std::max(rect.left, band.left), std::max(rect.top, band.top),
                       std::min(rect.right, band.right), std::min(rect.bottom, band.bottom)};
  if (r.IsEmpty()) return true;
  const platform::draw::PixelBox box{
      static_cast<int32_t>(CeilTolerant(r.left - band.left)), static_cast<int32_t>(CeilTolerant(r.top - band.top)),
      static_cast<int32_t>(CeilTolerant(r.right - band.left)),
      static_cast<int32_t>(CeilTolerant(r.bottom - band.top))};
  if (box.IsEmpty()) return true;
  const CVPI::Color c(color);
  platform::draw::Canvas canvas(bandPixels, bw, bh, bw * 4);
  return canvas.Ok() && canvas.Fill(box, c.Red(), c.Green(), c.Blue()) && canvas.Flush();
}
