// The drawer a layouter's printing sequence talks to (PreparePrint,
// PrintBackground, PrintFrameLines, PrintImages, PrintExtras of
// AbsPageLayouter). Coordinates are layout units (1/360 inch when
// printing); the implementation converts them to device pixels.
//
// Strips are handed over as a StripPixels description so that a 16-bit
// print keeps its 16 bits per channel down to the device: the bytes per
// channel and the channel order travel with the pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/layout/Geometry.h"

// Pixel buffer of one photograph strip (or one gallery-wrap side).
struct StripPixels {
  enum class Order { kRGBA, kARGB };
  const uint8_t* data = nullptr;
  int32_t width = 0;            // pixels per row
  int32_t height = 0;           // rows
  int32_t bytesPerChannel = 1;  // 1 (8 bits) or 2 (16 bits, native-endian samples)
  Order order = Order::kRGBA;
  uint64_t stride = 0;  // bytes per row: width x 4 x bytesPerChannel
  uint64_t Bytes() const { return stride * static_cast<uint64_t>(height > 0 ? height : 0); }
};

// The strip pixels a drawer reads for one strip: it composites, for output
// row i and column j, the strip pixel at (columns[j], rows[i]) of the strip
// as it draws it (after the landscape turn); positions outside the strip
// show the background. Empty when nothing of the strip is visible.
struct StripSampling {
  std::vector<int32_t> columns;
  std::vector<int32_t> rows;
};

class IPrintingDrawer {
 public:
  virtual ~IPrintingDrawer() = default;
  // Clip every later drawing to the rectangle, until ClearClip.
  virtual bool SetClip(const CVPI::GLRect& rect) = 0;
  virtual bool ClearClip() = 0;
  // Fills the rectangle; red, green and blue are fractions 0..1.
  virtual bool FillRect(const CVPI::GLRect& rect, double red, double green, double blue) = 0;
  // Draws the strip into `destination`. stripRect is {0, 0, w, h} in strip
  // pixels. Landscape: stripRect comes with w and h already exchanged while
  // the pixels are still h wide and w high; the drawer turns them a quarter
  // turn clockwise. The strip is composited over `backgroundColor`
  // (0xRRGGBB) and only its part inside `pageRect` is drawn.
  virtual bool DrawStrip(const CVPI::GLRect& destination, const StripPixels& strip,
                         const CVPI::Rect& stripRect, int32_t backgroundColor,
                         const CVPI::GLRect& pageRect, bool landscape) = 0;
  // A drawer that samples strips says which pixels DrawStrip would read for
  // these arguments, so that a strip can be made of only those; false (the
  // default) when it reads whole strips, and then DrawSampledStrip is not
  // used.
  virtual bool SampleStrip(const CVPI::GLRect& /*destination*/, const CVPI::Rect& /*stripRect*/,
                           const CVPI::GLRect& /*pageRect*/, bool /*landscape*/,
                           StripSampling& /*sampling*/) {
    return false;
  }
  // Draws a strip given as only the pixels SampleStrip named: `sampled` is
  // columns x rows pixels, row i column j the strip pixel at (columns[j],
  // rows[i]), all samples 0 (alpha 0) where that lies outside the strip.
  // The other arguments and the page drawn are those of DrawStrip.
  virtual bool DrawSampledStrip(const CVPI::GLRect& /*destination*/, const StripPixels& /*sampled*/,
                                const CVPI::Rect& /*stripRect*/, int32_t /*backgroundColor*/,
                                const CVPI::GLRect& /*pageRect*/, bool /*landscape*/) {
    return false;
  }
  // For a drawer over a memory bitmap: its pixels as R, G, B, A bytes (8
  // bits). False for a device drawer.
  virtual bool Capture(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) = 0;
};
