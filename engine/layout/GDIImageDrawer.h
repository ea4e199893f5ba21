// Pixel work on one band buffer (R, G, B, A bytes): strip stretching with
// nearest-neighbour sampling composited with premultiplied OVER, colour
// fills and black lines without antialiasing. Each call wraps the band in
// a platform::draw::Canvas (a Cairo surface over the buffer itself).
//
// Sampling: the destination's edges become pixels by ceil'(x) =
// ceil(x - x 1e-10); destination pixel d (counted from the destination's
// first pixel) takes source pixel floor((d + 0.5) x S / D) of the crop (S
// source size, D destination size, platform::draw::StretchNearest), over
// the whole photograph, whichever strip holds that pixel.
#pragma once

#include "engine/layout/IImageDrawer.h"

class GDIImageDrawer : public IImageDrawer {
 public:
  bool DrawTexture(const CVPI::TextureBox& strip, const CVPI::GLRect& band,
                   const CVPI::Rect& source, const CVPI::GLRect& destination,
                   const CVPI::GLRect& visible, uint8_t* bandPixels) override;
  bool DrawLines(const std::vector<CVPI::GLRect>& lines, double lineWidth, const CVPI::GLRect& band,
                 uint8_t* bandPixels) override;
  bool FillRect(const CVPI::GLRect& rect, const CVPI::GLRect& band, int32_t color,
                uint8_t* bandPixels) override;

  // ceil(x - x 1e-10), plain ceil when |x| > 1e10.
  static double CeilTolerant(double x);
};
