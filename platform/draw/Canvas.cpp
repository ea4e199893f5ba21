/*
 * Wraps a caller's ARGB32 buffer in a Cairo image surface and context, so each drawing call lands
 * directly in that memory. The constructor validates size and stride and turns antialiasing off.
 * Each drawing operation first checks Ok(), saves and restores the Cairo state around its own
 * operator and source, and reports through Check() whether the context has entered an error state.
 * The destructor flushes the surface before releasing it. Premultiply and StretchNearest work on
 * raw 4-byte pixels without Cairo; the stretch picks source pixels with NearestSourceIndex.
 */
#include "platform/draw/Canvas.h"

#include <cairo.h>

#include <cstring>
#include <new>
#include <vector>

namespace platform::draw {

Canvas::Canvas(uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
    : width_(width), height_(height) {
  // The stride must be a multiple of 4 and hold a whole row; for example, width 100 needs at least
  // 400 bytes. When the buffer is rejected, width_ and height_ keep the given values while Ok()
  // stays false.
  if (pixels == nullptr || width <= 0 || height <= 0 ||
      static_cast<int64_t>(stride) < static_cast<int64_t>(width) * 4 || stride % 4 != 0) {
    return;
  }
  surface_ =
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return;
  }
  context_ = cairo_create(surface_);
  if (cairo_status(context_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context_);
    context_ = nullptr;
    return;
  }
  // Without antialiasing, fills and lines set whole pixels only, so edges never get partial alpha.
  cairo_set_antialias(context_, CAIRO_ANTIALIAS_NONE);
}

// The context is destroyed before the surface it draws on, and the flush makes pending drawing
// reach the caller's buffer.
Canvas::~Canvas() {
  if (context_ != nullptr) cairo_destroy(context_);
  if (surface_ != nullptr) {
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
  }
}

// Cairo errors stick to the context, so after one failed call every later Check() is false.
bool Canvas::Check() const {
  return context_ != nullptr && cairo_status(context_) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::SetClip(const CVPI::Rect& box) {
  if (!Ok()) return false;
  cairo_new_path(context_);
  // An empty box adds no rectangle, so the clip becomes the empty path and later drawing changes
  // nothing until ClearClip.
  if (!box.IsEmpty()) {
    cairo_rectangle(context_, box.left, box.top, static_cast<double>(box.right) - box.left,
                    static_cast<double>(box.bottom) - box.top);
  }
  cairo_clip(context_);
  return Check();
}

bool Canvas::ClearClip() {
  if (!Ok()) return false;
  cairo_reset_clip(context_);
  return Check();
}

// A Cairo ARGB32 pixel is a native 32-bit word; on a little-endian machine
// its bytes are blue, green, red, alpha, so byte 0 is Cairo's blue.
static void SetSource(cairo_t* cr, uint8_t c0, uint8_t c1, uint8_t c2) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  cairo_set_source_rgb(cr, c2 / 255.0, c1 / 255.0, c0 / 255.0);
#else
  cairo_set_source_rgb(cr, c1 / 255.0, c2 / 255.0, 1.0);  // not a supported target
#endif
}

bool Canvas::Fill(const CVPI::Rect& box, uint8_t c0, uint8_t c1, uint8_t c2) {
  if (!Ok()) return false;
  if (box.IsEmpty()) return true;
  cairo_save(context_);
  // SOURCE replaces the pixels, alpha included, instead of blending, so the opaque colour is
  // stored exactly as given.
  cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
  SetSource(context_, c0, c1, c2);
  cairo_new_path(context_);
  cairo_rectangle(context_, box.left, box.top, static_cast<double>(box.right) - box.left,
                  static_cast<double>(box.bottom) - box.top);
  cairo_fill(context_);
  cairo_restore(context_);
  return Check();
}

bool Canvas::BlendOver(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                       int32_t x, int32_t y) {
  if (!Ok() || pixels == nullptr) return false;
  if (width <= 0 || height <= 0) return true;
  // Cairo only reads the source surface; it is created over the caller's
  // const buffer for the duration of this call.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(pixels), CAIRO_FORMAT_ARGB32, width, height, stride);
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    return false;
  }
  cairo_save(context_);
  cairo_set_operator(context_, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(context_, source, x, y);
  // Nearest filtering of an unscaled source keeps each pixel exact, and the rectangle limits the
  // fill to the source's own area.
  cairo_pattern_set_filter(cairo_get_source(context_), CAIRO_FILTER_NEAREST);
  cairo_new_path(context_);
  cairo_rectangle(context_, x, y, width, height);
  cairo_fill(context_);
  cairo_restore(context_);
  const bool ok = Check();
  // The source surface is destroyed only after cairo_restore has dropped the pattern that refers
  // to it.
  cairo_surface_destroy(source);
  return ok;
}

bool Canvas::Line(double x0, double y0, double x1, double y1, double width, uint8_t c0, uint8_t c1,
                  uint8_t c2) {
  if (!Ok()) return false;
  cairo_save(context_);
  cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
  SetSource(context_, c0, c1, c2);
  cairo_set_line_width(context_, width);
  cairo_set_line_cap(context_, CAIRO_LINE_CAP_BUTT);
  cairo_new_path(context_);
  cairo_move_to(context_, x0, y0);
  cairo_line_to(context_, x1, y1);
  cairo_stroke(context_);
  cairo_restore(context_);
  return Check();
}

bool Canvas::Flush() {
  if (!Ok()) return false;
  cairo_surface_flush(surface_);
  return Check();
}

void Premultiply(uint8_t* pixels, uint64_t pixelCount) {
  for (uint64_t i = 0; i < pixelCount; ++i) {
    uint8_t* p = pixels + i * 4;
    const unsigned a = p[3];
    // Opaque pixels are skipped, since x * 255 / 255 = x. For example, byte 200 at alpha 128
    // becomes 25600 / 255 = 100.
    if (a == 255) continue;
    p[0] = static_cast<uint8_t>(p[0] * a / 255);
    p[1] = static_cast<uint8_t>(p[1] * a / 255);
    p[2] = static_cast<uint8_t>(p[2] * a / 255);
  }
}

bool StretchNearest(const uint8_t* src, uint64_t srcStride, const CVPI::Rect& srcBox,
                    int64_t dstWidth, int64_t dstHeight, int64_t dstX0, int64_t dstY0,
                    int64_t dstX1, int64_t dstY1, uint8_t* dst, uint64_t dstStride) {
  if (src == nullptr || dst == nullptr || srcBox.IsEmpty() || dstWidth <= 0 || dstHeight <= 0 ||
      dstX0 < 0 || dstY0 < 0 || dstX1 > dstWidth || dstY1 > dstHeight || dstX0 >= dstX1 ||
      dstY0 >= dstY1) {
    return false;
  }
  const int64_t sw = srcBox.Width();
  const int64_t sh = srcBox.Height();
  const auto columns = static_cast<uint64_t>(dstX1 - dstX0);
  // Column lookup once per call.
  std::vector<int64_t> sx;
  try {
    sx.resize(columns);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The column table is filled once per call. For example, a box 3 wide stretched to 6 maps
  // destination columns 0..5 to box columns 0, 0, 1, 1, 2, 2.
  for (uint64_t i = 0; i < columns; ++i) {
    sx[i] = srcBox.left + NearestSourceIndex(dstX0 + static_cast<int64_t>(i), sw, dstWidth);
  }
  for (int64_t y = dstY0; y < dstY1; ++y) {
    // One source row per destination row. srow counts in 4-byte pixels, so sx[i] indexes whole
    // pixels. drow is offset from dstY0 because dst begins at that row.
    const int64_t syi = srcBox.top + NearestSourceIndex(y, sh, dstHeight);
    const uint32_t* srow =
        reinterpret_cast<const uint32_t*>(src + static_cast<uint64_t>(syi) * srcStride);
    uint8_t* drow = dst + static_cast<uint64_t>(y - dstY0) * dstStride;
    for (uint64_t i = 0; i < columns; ++i) {
      // Each pixel is copied as its 4 bytes, with the channel order unchanged.
      std::memcpy(drow + i * 4, srow + sx[i], 4);
    }
  }
  return true;
}

}  // namespace platform::draw
