// The pixel work a layouter asks for while it draws a page into a band of a
// memory bitmap: stretching part of a photograph strip into the band,
// filling rectangles and drawing lines.
//
// Band buffers are width x rows pixels, 4 bytes each in the byte order
// R, G, B, A, rows top first without padding; the band rectangle is
// {0, first row, width, first row + rows} in layout pixels. Every operation
// returns false when it could not draw; the band then keeps what was drawn
// before the failure.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/layout/Geometry.h"

class IImageDrawer {
 public:
  virtual ~IImageDrawer() = default;
  // Draws the rows a strip holds (R, G, B, A bytes, 8 bits) of a
  // photograph whose crop `source` (texture-space pixels) is stretched over
  // `destination` (layout pixels): only destination pixels inside `visible`
  // whose source pixel lies in the strip are written, so the strips of a
  // photograph join without seams.
  virtual bool DrawTexture(const CVPI::TextureBox& strip, const CVPI::GLRect& band,
                           const CVPI::Rect& source, const CVPI::GLRect& destination,
                           const CVPI::GLRect& visible, uint8_t* bandPixels) = 0;
  // Black lines from (left, top) to (right, bottom) in layout pixels, width
  // ceil(lineWidth), not antialiased.
  virtual bool DrawLines(const std::vector<CVPI::GLRect>& lines, double lineWidth,
                         const CVPI::GLRect& band, uint8_t* bandPixels) = 0;
  // Fills the rectangle (layout pixels) with colour 0xRRGGBB; a rectangle
  // outside the band changes nothing.
  virtual bool FillRect(const CVPI::GLRect& rect, const CVPI::GLRect& band, int32_t color,
                        uint8_t* bandPixels) = 0;
  virtual void Flush() {}
};
