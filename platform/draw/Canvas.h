// Drawing on a caller's 32-bit pixel buffer (the memory bitmaps of page
// thumbnails and gallery-wrap sides), through a Cairo image surface created
// over that buffer: nothing is copied in or out.
//
// Pixels are 4 bytes; the drawing code sees bytes 0, 1, 2 as three colour
// channels and byte 3 as alpha, and never reorders them: colours are given
// as the three byte values to store. Buffers are premultiplied; the
// engine's opaque bands (alpha 255 everywhere) are the same premultiplied or
// not.
//
// Operations return false when Cairo reports an error; no operation throws.
#pragma once

#include <cstdint>

#include "platform/geometry/Rect.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::draw {

class Canvas {
 public:
  // A canvas over width x height pixels with `stride` bytes per row. The
  // buffer must outlive the canvas. Ok() is false for a non-positive size,
  // a stride below width x 4, or when Cairo cannot create the surface.
  Canvas(uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool Ok() const { return context_ != nullptr; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Restricts later drawing to the box (intersected with any clip set).
  bool SetClip(const CVPI::Rect& box);
  bool ClearClip();
  // Stores [c0, c1, c2, 255] in every pixel of the box (inside the clip).
  bool Fill(const CVPI::Rect& box, uint8_t c0, uint8_t c1, uint8_t c2);
  // Composites premultiplied pixels (width x height, `stride` bytes per
  // row) with OVER, unscaled, their top-left corner at (x, y).
  bool BlendOver(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x,
                 int32_t y);
  // A solid line from (x0, y0) to (x1, y1) of the given width, butt caps,
  // without antialiasing, colour [c0, c1, c2, 255].
  bool Line(double x0, double y0, double x1, double y1, double width, uint8_t c0, uint8_t c1,
            uint8_t c2);
  // Flushes pending drawing into the buffer.
  bool Flush();

 private:
  bool Check() const;
  int32_t width_ = 0;
  int32_t height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
};

// Premultiplies 4-byte pixels in place: each of bytes 0..2 becomes
// byte x alpha / 255 (integer division), byte 3 (alpha) is kept.
void Premultiply(uint8_t* pixels, uint64_t pixelCount);

// Nearest-neighbour stretch of the source box of `src` (4-byte pixels,
// srcStride bytes per row) to dstWidth x dstHeight pixels. Destination
// pixel d takes source index floor((d + 0.5) x S / D) of the box (S source
// size, D destination size), computed in exact integer arithmetic as
// ((2d + 1) x S) / (2D). Only destination columns [dstX0, dstX1) and rows
// [dstY0, dstY1) are produced, into `dst` (dstStride bytes per row, its
// first pixel being (dstX0, dstY0)). False for an empty box or size.
bool StretchNearest(const uint8_t* src, uint64_t srcStride, const CVPI::Rect& srcBox,
                    int64_t dstWidth, int64_t dstHeight, int64_t dstX0, int64_t dstY0,
                    int64_t dstX1, int64_t dstY1, uint8_t* dst, uint64_t dstStride);

// The source index nearest-neighbour sampling picks for destination index d.
inline int64_t NearestSourceIndex(int64_t d, int64_t sourceSize, int64_t destinationSize) {
  return ((2 * d + 1) * sourceSize) / (2 * destinationSize);
}

}  // namespace platform::draw
