// A printing drawer over a white memory bitmap at one pixel per layout
// unit: the gallery-wrap sides are rendered into it before they are blurred
// and printed, and it lets the printing sequence be checked pixel by pixel.
//
// Strips are stretched with the nearest-neighbour rule of
// platform::draw::StretchNearest over the background colour; 16-bit strips
// keep their high bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layout/IPrintingDrawer.h"

namespace platform::draw {
class Canvas;
}

class MemoryPrintingDrawer : public IPrintingDrawer {
 public:
  // Ok() is false for a size outside 1..32767 or when no canvas can be made.
  MemoryPrintingDrawer(int32_t width, int32_t height);
  ~MemoryPrintingDrawer() override;
  bool Ok() const;

  bool SetClip(const CVPI::GLRect& rect) override;
  bool ClearClip() override;
  bool FillRect(const CVPI::GLRect& rect, double red, double green, double blue) override;
  bool DrawStrip(const CVPI::GLRect& destination, const StripPixels& strip,
                 const CVPI::Rect& stripRect, int32_t backgroundColor, const CVPI::GLRect& pageRect,
                 bool landscape) override;
  bool Capture(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const uint8_t* Pixels() const { return pixels_.data(); }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> pixels_;  // R, G, B, A
  std::unique_ptr<platform::draw::Canvas> canvas_;
};
