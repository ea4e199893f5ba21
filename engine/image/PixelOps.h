// Free operations on interleaved pixel buffers (rows top first, no padding):
// resampling, rotation, flips, copying into a larger buffer, and the
// reflected and extended borders of gallery-wrap pages.
#pragma once

#include <cstdint>

#include "platform/geometry/Rect.h"

namespace CI {

// Bilinear resampling of srcW x srcH pixels of bytesPerPixel bytes into
// dstW x dstH. Every byte is interpolated on its own and truncated. dst may be
// src when the destination is not larger. False for a zero source dimension
// or a missing buffer.
bool ResampleBilinear(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t bytesPerPixel,
                      const uint8_t* src, uint8_t* dst);

// Rotation of a W x H image by 90 (clockwise), 180, or 270 / -90 degrees
// (counter-clockwise). Pixels are 4 bytes, 8 with sixteenBit. 90 and 270
// give an H x W destination. src and dst must be different buffers. False for
// another angle, a missing buffer or a non-positive size.
bool RotateImage(int32_t width, int32_t height, int32_t channels, const uint8_t* src, uint8_t* dst,
                 int32_t angle, bool sixteenBit);

// Mirror every row, respectively reverse the row order, in place.
void FlipHorizontal(uint8_t* buffer, int32_t width, int32_t height, bool sixteenBit);
void FlipVertical(uint8_t* buffer, int32_t width, int32_t height, bool sixteenBit);

// Copies the source into the top-left corner of a destination at least as
// wide and as high; the rest of the destination is left as it is.
bool CopyIntoLarger(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, const uint8_t* src,
                    uint8_t* dst, bool sixteenBit);

// Reflects the rectangle's content across one of its edges: 0 right edge
// (into the columns right of it), 1 left edge, 2 bottom edge, 3 top edge.
// The span shrinks so that its reflection stays inside the buffer. False for
// a rectangle entirely outside the buffer or another direction; an empty
// rectangle does nothing.
bool MirrorBorder(uint8_t* buffer, int32_t width, int32_t height, const CVPI::Rect& rect,
                  int32_t direction, bool sixteenBit = false);

// Fills everything outside the rectangle with the nearest edge pixel of it
// (4-byte pixels). With swap, width and height are exchanged first (the
// buffer is held rotated).
void ExtendEdges(uint8_t* buffer, int32_t width, int32_t height, const CVPI::Rect& rect, bool swap);

}  // namespace CI
