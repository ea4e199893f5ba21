/*
 * Whole-image helpers on unpadded interleaved buffers, each called on its own with its own size
 * and pixel-size arguments and sharing no state. Resampling works out each destination column's
 * source columns and weight once, then interpolates row by row. Rotation uses tiled fixed-size
 * copies for 4- and 8-byte pixels and a plain loop for other sizes. Flips swap pixels or rows in
 * place through a small temporary. Border filling reflects or repeats the pixels of a rectangle
 * that has been clamped to the buffer.
 */
#include "engine/image/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace CI {

namespace {

// Pixel size for the helpers that take only the sixteenBit flag: four samples of one or two bytes.
inline size_t PixelBytes(bool sixteenBit) { return sixteenBit ? 8u : 4u; }

}  // namespace

bool ResampleBilinear(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t bytesPerPixel,
                      const uint8_t* src, uint8_t* dst) {
  // A destination of zero or negative size is not an error; it returns true without writing
  // anything.
  if (srcW <= 0 || srcH <= 0 || src == nullptr || dst == nullptr || bytesPerPixel <= 0) {
    return false;
  }
  if (dstW <= 0 || dstH <= 0) return true;
  // sx and sy are destination-per-source scales, so x / sx maps a destination column back to a
  // source position. With srcW 4 and dstW 8, sx is 2, and x = 3 gives u = 1.5: columns 1 and 2 at
  // weight 0.5 each.
  const double sx = static_cast<double>(dstW) / static_cast<double>(srcW);
  const double sy = static_cast<double>(dstH) / static_cast<double>(srcH);
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  const size_t srcStride = static_cast<size_t>(srcW) * bpp;

  // Column positions are the same for every row.
  std::vector<int32_t> col0(static_cast<size_t>(dstW));
  std::vector<int32_t> col1(static_cast<size_t>(dstW));
  std::vector<double> colF(static_cast<size_t>(dstW));
  for (int32_t x = 0; x < dstW; ++x) {
    const double u = x / sx;
    auto x0 = static_cast<int32_t>(std::floor(u));
    // The clamp and the x0 + 1 < srcW test keep both columns inside the source. With srcW 4 and
    // dstW 8, x = 7 gives u = 3.5: columns 3 and 3, so the last column is repeated rather than
    // read past.
    x0 = std::min(x0, srcW - 1);
    col0[x] = x0;
    col1[x] = (x0 + 1 < srcW) ? x0 + 1 : x0;
    colF[x] = u - x0;
  }

  // Rows are produced top to bottom and pixels left to right; every source
  // pixel a destination pixel reads lies at or after it, so the destination
  // may overwrite the source when it is not larger.
  for (int32_t y = 0; y < dstH; ++y) {
    const double v = y / sy;
    auto y0 = static_cast<int32_t>(std::floor(v));
    y0 = std::min(y0, srcH - 1);
    const int32_t y1 = (y0 + 1 < srcH) ? y0 + 1 : y0;
    // fy is the weight of the lower row. It is zero exactly when v falls on a source row.
    const double fy = v - y0;
    const uint8_t* row0 = src + static_cast<size_t>(y0) * srcStride;
    const uint8_t* row1 = src + static_cast<size_t>(y1) * srcStride;
    uint8_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstW) * bpp;
    for (int32_t x = 0; x < dstW; ++x) {
      const double fx = colF[x];
      const uint8_t* p00 = row0 + static_cast<size_t>(col0[x]) * bpp;
      const uint8_t* p10 = row0 + static_cast<size_t>(col1[x]) * bpp;
      const uint8_t* p01 = row1 + static_cast<size_t>(col0[x]) * bpp;
      const uint8_t* p11 = row1 + static_cast<size_t>(col1[x]) * bpp;
      // On an exact source position the whole pixel is copied unchanged. memmove is used because
      // dst may be the same buffer as src.
      if (fx == 0.0 && fy == 0.0) {
        std::memmove(out, p00, bpp);
      } else {
        for (size_t b = 0; b < bpp; ++b) {
          const double a = p00[b];
          const double bx = p10[b];
          const double c = p01[b];
          const double d = p11[b];
          // Expanded form of a(1-fx)(1-fy) + b fx(1-fy) + c(1-fx)fy + d fx fy. The result lies
          // between the smallest and largest of the four bytes, so it fits a byte after
          // truncation: 127.9 becomes 127.
          const double value = a + (bx - a) * fx + (c - a) * fy + (d + a - bx - c) * fx * fy;
          out[b] = static_cast<uint8_t>(static_cast<int32_t>(value));
        }
      }
      out += bpp;
    }
  }
  return true;
}

namespace {

// Quarter and half turns of fixed-size pixels. The turned image is written in
// tiles, so both the rows read and the columns written stay in cache: pixel
// by pixel, a quarter turn of a strip touches a new cache line per pixel.
template <size_t kPixel>
void Turn(size_t w, size_t h, const uint8_t* src, uint8_t* dst, int32_t angle) {
  // Tiles of 32 x 32 pixels bound both the source rows read and the destination columns written
  // for each block.
  constexpr size_t kTile = 32;
  const auto put = [&](size_t target, const uint8_t* pixel) {
    std::memcpy(dst + target * kPixel, pixel, kPixel);  // one move of a fixed size
  };
  // A half turn is a pure reversal: pixel i goes to count - 1 - i, which reverses rows and columns
  // together, so no tiling is needed.
  if (angle == 180) {
    const size_t count = w * h;
    for (size_t i = 0; i < count; ++i) put(count - 1 - i, src + i * kPixel);
    return;
  }
  for (size_t y0 = 0; y0 < h; y0 += kTile) {
    const size_t y1 = std::min(h, y0 + kTile);
    for (size_t x0 = 0; x0 < w; x0 += kTile) {
      const size_t x1 = std::min(w, x0 + kTile);
      for (size_t y = y0; y < y1; ++y) {
        const uint8_t* row = src + y * w * kPixel;
        if (angle == 90) {
          // Row x, column H-1-y of an H x W image.
          for (size_t x = x0; x < x1; ++x) put(x * h + (h - 1 - y), row + x * kPixel);
        } else {
          // Row W-1-x, column y.
          for (size_t x = x0; x < x1; ++x) put((w - 1 - x) * h + y, row + x * kPixel);
        }
      }
    }
  }
}

}  // namespace

bool RotateImage(int32_t width, int32_t height, int32_t channels, const uint8_t* src, uint8_t* dst,
                 int32_t angle, bool sixteenBit) {
  if (src == nullptr || dst == nullptr || src == dst || width <= 0 || height <= 0 ||
      channels <= 0) {
    return false;
  }
  // 270 and -90 are the same turn. Both fall through to the last branch in Turn and in the loop
  // below.
  if (angle != 90 && angle != 180 && angle != 270 && angle != -90) return false;
  // px is channels times 1 or 2 bytes, so four 8-bit channels take the Turn<4> path and four
  // 16-bit channels the Turn<8> path. Any other pixel size, such as three 8-bit channels, uses the
  // generic loop below with a copy of px bytes.
  const size_t px = static_cast<size_t>(channels) * (sixteenBit ? 2u : 1u);
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  if (px == 4) {
    Turn<4>(w, h, src, dst, angle);
    return true;
  }
  if (px == 8) {
    Turn<8>(w, h, src, dst, angle);
    return true;
  }
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* in = src + y * w * px;
    for (size_t x = 0; x < w; ++x, in += px) {
      size_t target = 0;
      if (angle == 90) {
        target = x * h + (h - 1 - y);  // row x, column H-1-y of an H x W image
      } else if (angle == 180) {
        target = w * h - 1 - (y * w + x);
      } else {
        target = (w - 1 - x) * h + y;  // row W-1-x, column y
      }
      std::memcpy(dst + target * px, in, px);
    }
  }
  return true;
}

void FlipHorizontal(uint8_t* buffer, int32_t width, int32_t height, bool sixteenBit) {
  if (buffer == nullptr || width <= 0 || height <= 0) return;
  const size_t px = PixelBytes(sixteenBit);
  const size_t stride = static_cast<size_t>(width) * px;
  // tmp holds one pixel of either size (4 or 8 bytes). The loop stops when x meets mirror, so the
  // middle column of an odd width stays in place.
  uint8_t tmp[8];
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = buffer + static_cast<size_t>(y) * stride;
    for (int32_t x = 0, mirror = width - 1; x < mirror; ++x, --mirror) {
      std::memcpy(tmp, row + static_cast<size_t>(x) * px, px);
      std::memcpy(row + static_cast<size_t>(x) * px, row + static_cast<size_t>(mirror) * px, px);
      std::memcpy(row + static_cast<size_t>(mirror) * px, tmp, px);
    }
  }
}

void FlipVertical(uint8_t* buffer, int32_t width, int32_t height, bool sixteenBit) {
  if (buffer == nullptr || width <= 0 || height <= 0) return;
  const size_t stride = static_cast<size_t>(width) * PixelBytes(sixteenBit);
  // One row of scratch for the three-copy swap. With an odd height the middle row is never
  // touched.
  std::vector<uint8_t> tmp(stride);
  for (int32_t y = 0, mirror = height - 1; y < mirror; ++y, --mirror) {
    uint8_t* a = buffer + static_cast<size_t>(y) * stride;
    uint8_t* b = buffer + static_cast<size_t>(mirror) * stride;
    std::memcpy(tmp.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, tmp.data(), stride);
  }
}

bool CopyIntoLarger(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, const uint8_t* src,
                    uint8_t* dst, bool sixteenBit) {
  // A zero source size is accepted and copies nothing. Each row is written at the destination's
  // stride, so destination columns from srcW on and rows from srcH on are left untouched.
  if (src == nullptr || dst == nullptr || srcW < 0 || srcH < 0 || dstW < srcW || dstH < srcH) {
    return false;
  }
  const size_t px = PixelBytes(sixteenBit);
  const size_t srcStride = static_cast<size_t>(srcW) * px;
  const size_t dstStride = static_cast<size_t>(dstW) * px;
  for (int32_t y = 0; y < srcH; ++y) {
    std::memcpy(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(y) * srcStride,
                srcStride);
  }
  return true;
}

bool MirrorBorder(uint8_t* buffer, int32_t width, int32_t height, const CVPI::Rect& rect,
                  int32_t direction, bool sixteenBit) {
  if (rect.IsEmpty()) return true;
  if (buffer == nullptr || width <= 0 || height <= 0) return false;
  if (direction < 0 || direction > 3) return false;
  // The rectangle is first clamped to the buffer. Each case then shortens the span so the
  // reflection ends at the buffer edge.
  int32_t l = std::max(rect.left, 0);
  int32_t t = std::max(rect.top, 0);
  int32_t r = std::min(rect.right, width);
  int32_t b = std::min(rect.bottom, height);
  if (l >= r || t >= b) return false;  // entirely outside the buffer

  const size_t px = PixelBytes(sixteenBit);
  const size_t stride = static_cast<size_t>(width) * px;
  auto at = [&](int32_t x, int32_t y) {
    return buffer + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * px;
  };
  switch (direction) {
    case 0:
      // Example with width 10, l 4, r 8: the reflection would reach column 12, so l becomes 6 and
      // only columns 8 and 9 are written, from columns 7 and 6.
      if (2 * r - l > width) l = 2 * r - width;
      for (int32_t y = t; y < b; ++y) {
        for (int32_t j = 0; j < r - l; ++j) std::memcpy(at(r + j, y), at(r - 1 - j, y), px);
      }
      break;
    case 1:
      // Example with l 3, r 8: the reflection would start at column -2, so r becomes 6 and columns
      // 2, 1 and 0 get columns 3, 4 and 5. With l at 0, r becomes 0 and nothing is written.
      if (2 * l - r < 0) r = 2 * l;
      for (int32_t y = t; y < b; ++y) {
        for (int32_t j = 0; j < r - l; ++j) std::memcpy(at(l - 1 - j, y), at(l + j, y), px);
      }
      break;
    case 2:
      // The same shortening as direction 0, applied to rows. Each step copies the r - l pixels of
      // one row in a single move.
      if (2 * b - t > height) t = 2 * b - height;
      for (int32_t j = 0; j < b - t; ++j) {
        std::memcpy(at(l, b + j), at(l, b - 1 - j), static_cast<size_t>(r - l) * px);
      }
      break;
    default:
      if (2 * t - b < 0) b = 2 * t;
      for (int32_t j = 0; j < b - t; ++j) {
        std::memcpy(at(l, t - 1 - j), at(l, t + j), static_cast<size_t>(r - l) * px);
      }
      break;
  }
  return true;
}

void ExtendEdges(uint8_t* buffer, int32_t width, int32_t height, const CVPI::Rect& rect,
                 bool swap) {
  // The swap comes before the checks, so the rectangle is read in the exchanged dimensions.
  if (swap) std::swap(width, height);
  if (buffer == nullptr || width <= 0 || height <= 0 || rect.IsEmpty()) return;
  // Only the part of the rectangle inside the buffer can supply edge pixels.
  const int32_t l = std::max(rect.left, 0);
  const int32_t t = std::max(rect.top, 0);
  const int32_t r = std::min(rect.right, width);
  const int32_t b = std::min(rect.bottom, height);
  if (l >= r || t >= b) return;

  constexpr size_t px = 4;
  const size_t stride = static_cast<size_t>(width) * px;
  // The sides of the rectangle's rows are filled first: left columns get pixel l, right columns
  // get pixel r - 1. The row copies that follow then carry those filled sides, so the corners take
  // the rectangle's corner pixels.
  for (int32_t y = t; y < b; ++y) {
    uint8_t* row = buffer + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < l; ++x) std::memcpy(row + x * px, row + l * px, px);
    for (int32_t x = r; x < width; ++x) std::memcpy(row + x * px, row + (r - 1) * px, px);
  }
  for (int32_t y = 0; y < t; ++y) {
    std::memcpy(buffer + static_cast<size_t>(y) * stride, buffer + static_cast<size_t>(t) * stride,
                stride);
  }
  for (int32_t y = b; y < height; ++y) {
    std::memcpy(buffer + static_cast<size_t>(y) * stride,
                buffer + static_cast<size_t>(b - 1) * stride, stride);
  }
}

}  // namespace CI
