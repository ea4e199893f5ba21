/*
 * Implements a printing drawer over an RGBA memory bitmap that starts opaque white and is drawn
 * through a platform canvas writing straight into that buffer. DrawStrip turns each strip into an
 * 8-bit R, G, B, A copy, turned a quarter clockwise for landscape. It then cuts the destination
 * down to the page rectangle and the bitmap, stretches that visible part by nearest neighbour,
 * premultiplies it and blends it over a fill of the background colour. Each method returns false
 * once Ok() is false, and Capture flushes the canvas before copying the buffer out.
 */
#include "engine/layout/MemoryPrintingDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/Canvas.h"

namespace {

// Rounds half up, so 2.5 gives 3 and -2.5 gives -2, and clamps to ±1e9 so that the cast of very
// large or infinite values stays within int32.
int32_t Px(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<int32_t>(std::clamp(r, -1e9, 1e9));
}

// Each edge is rounded on its own, so the width can differ from the rounded width: left 0.5 and
// right 2.4 give 1 and 2, a width of 1.
CVPI::Rect Box(const CVPI::GLRect& r) { return {Px(r.left), Px(r.top), Px(r.right), Px(r.bottom)}; }

}  // namespace

MemoryPrintingDrawer::MemoryPrintingDrawer(int32_t width, int32_t height)
    : width_(width), height_(height) {
  // For any size outside this range, pixels_ stays empty and canvas_ stays null, so Ok() is false
  // and every drawing call fails; the bound also keeps width * 4 within int32.
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return;
  // The product is computed in size_t because 32767 x 32767 x 4 exceeds int32; 0xFF in every byte
  // is opaque white.
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0xFF);
  // The canvas holds a pointer into pixels_, so the vector must never be resized while canvas_
  // lives.
  canvas_ = std::make_unique<platform::draw::Canvas>(pixels_.data(), width, height, width * 4);
}

MemoryPrintingDrawer::~MemoryPrintingDrawer() = default;

bool MemoryPrintingDrawer::Ok() const { return canvas_ && canvas_->Ok(); }

bool MemoryPrintingDrawer::SetClip(const CVPI::GLRect& rect) {
  return Ok() && canvas_->SetClip(Box(rect));
}

bool MemoryPrintingDrawer::ClearClip() { return Ok() && canvas_->ClearClip(); }

bool MemoryPrintingDrawer::FillRect(const CVPI::GLRect& rect, double red, double green,
                                    double blue) {
  if (!Ok()) return false;
  // Maps a 0..1 fraction to a byte with rounding and clamping: 0.5 gives 128, 1.2 gives 255 and
  // -0.1 gives 0.
  auto c = [](double f) {
    return static_cast<uint8_t>(std::clamp(std::floor(f * 255 + 0.5), 0.0, 255.0));
  };
  return canvas_->Fill(Box(rect), c(red), c(green), c(blue));
}

bool MemoryPrintingDrawer::DrawStrip(const CVPI::GLRect& destination, const StripPixels& strip,
                                     const CVPI::Rect& stripRect, int32_t backgroundColor,
                                     const CVPI::GLRect& pageRect, bool landscape) {
  if (!Ok() || strip.data == nullptr || strip.width <= 0 || strip.height <= 0) return false;
  // Any bytes-per-channel value other than 2 is read as 8-bit.
  const uint32_t cs = strip.bytesPerChannel == 2 ? 2u : 1u;
  // A row must hold width x 4 channels; a 100-pixel 16-bit strip needs a stride of at least 800
  // bytes.
  if (strip.stride < static_cast<uint64_t>(strip.width) * 4u * cs) return false;
  // 8-bit R, G, B, A copy, turned a quarter clockwise for landscape.
  int32_t w = strip.width;
  int32_t h = strip.height;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4u);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = strip.data + static_cast<uint64_t>(y) * strip.stride;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v[4];
      for (int k = 0; k < 4; ++k) {
        // The high byte of a native-endian 16-bit sample.
        const uint8_t* s = row + (static_cast<uint64_t>(x) * 4u + k) * cs;
        // On a 16-bit strip, the kept byte is the sample's second byte: bytes 0x34 0x12 give 0x12.
        v[k] = cs == 2 ? static_cast<uint8_t>((s[0] | (s[1] << 8)) >> 8) : s[0];
      }
      uint8_t* d;
      if (landscape) {
        // Source (x, y) goes to row x, column h-1-y of an image h wide; with w 3 and h 2, source
        // (0, 0) lands at row 0, column 1, which is the top-right corner.
        d = &rgba[(static_cast<size_t>(x) * h + static_cast<size_t>(h - 1 - y)) * 4u];
      } else {
        d = &rgba[(static_cast<size_t>(y) * w + x) * 4u];
      }
      // kARGB samples are reordered into R, G, B, A; any other order is copied as it is.
      if (strip.order == StripPixels::Order::kARGB) {
        d[0] = v[1];
        d[1] = v[2];
        d[2] = v[3];
        d[3] = v[0];
      } else {
        std::memcpy(d, v, 4);
      }
    }
  }
  if (landscape) std::swap(w, h);
  // The caller's strip rectangle must match the converted copy, which is already turned for
  // landscape.
  if (stripRect.Width() != w || stripRect.Height() != h) return false;
  // Visible part of the destination inside the page and the bitmap.
  const CVPI::Rect d = Box(destination);
  const int64_t dw = static_cast<int64_t>(d.right) - d.left;
  const int64_t dh = static_cast<int64_t>(d.bottom) - d.top;
  // An empty or inverted destination draws nothing and still counts as success.
  if (dw <= 0 || dh <= 0) return true;
  CVPI::GLRect page = pageRect;
  // The page is turned about its centre using truncated halves: page 0,0,100,60 becomes {20, -20,
  // 80, 80}.
  if (landscape) {
    const double pw = pageRect.Width();
    const double ph = pageRect.Height();
    const double left = pageRect.left + std::trunc(pw / 2) - std::trunc(ph / 2);
    const double top = pageRect.top + std::trunc(ph / 2) - std::trunc(pw / 2);
    page = {left, top, left + ph, top + pw};
  }
  const CVPI::Rect p = Box(page);
  // The visible part is destination ∩ page ∩ bitmap, computed in int64 so that sums of values
  // clamped to ±1e9 cannot overflow.
  const int64_t x0 = std::max<int64_t>({d.left, p.left, 0});
  const int64_t y0 = std::max<int64_t>({d.top, p.top, 0});
  const int64_t x1 = std::min<int64_t>({d.right, p.right, width_});
  const int64_t y1 = std::min<int64_t>({d.bottom, p.bottom, height_});
  if (x0 >= x1 || y0 >= y1) return true;
  const uint64_t vw = static_cast<uint64_t>(x1 - x0);
  const uint64_t vh = static_cast<uint64_t>(y1 - y0);
  std::vector<uint8_t> part(vw * vh * 4u);
  // The whole copy is conceptually stretched to dw x dh, and only the visible window is produced,
  // given relative to the destination's origin. A destination starting at -10 that is clipped at 0
  // begins at stretched column 10.
  if (!platform::draw::StretchNearest(rgba.data(), static_cast<uint64_t>(w) * 4u, {0, 0, w, h}, dw,
                                      dh, x0 - d.left, y0 - d.top, x1 - d.left, y1 - d.top,
                                      part.data(), vw * 4u)) {
    return false;
  }
  platform::draw::Premultiply(part.data(), vw * vh);
  const CVPI::Color bg(backgroundColor);
  const CVPI::Rect visible{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                           static_cast<int32_t>(x1), static_cast<int32_t>(y1)};
  // The background fill goes under the visible part first, so transparent strip pixels show the
  // background colour; the && chain stops at the first step that fails.
  return canvas_->Fill(visible, bg.Red(), bg.Green(), bg.Blue()) &&
         canvas_->BlendOver(part.data(), static_cast<int32_t>(vw), static_cast<int32_t>(vh),
                            static_cast<int32_t>(vw * 4u), static_cast<int32_t>(x0),
                            static_cast<int32_t>(y0)) &&
         canvas_->Flush();
}

bool MemoryPrintingDrawer::Capture(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) {
  // The flush puts pending drawing into pixels_ before the copy; the copy leaves the buffer in
  // place for the canvas.
  if (!Ok() || !canvas_->Flush()) return false;
  rgba = pixels_;
  width = width_;
  height = height_;
  return true;
}
