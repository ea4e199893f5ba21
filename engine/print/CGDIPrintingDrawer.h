// The printing drawer: the layouter's printing sequence draws through it
// onto the print device (platform/printdevice), in layout units (1/360
// inch) converted to device pixels at the driver's resolution by
// floor(v x dpi / 360 + 0.5).
//
// DrawStrip composites only the visible part of a strip over the page's
// background colour at the print depth (8 or 16 bits per colour, no 8-bit
// detour) and hands it to the device, which stretches it onto the page
// with nearest sampling. Where the device would shrink the strip, only the
// strip pixels it would sample are composited (one per device pixel), so
// the page comes out the same while less is composited and recorded. Strips arrive as
// R, G, B, A (or A, R, G, B) samples; the device takes opaque pixels of its
// page's colour space.
//
// A gray or toned page gets its thumbnail's conversion here (PageToneMap),
// on every fill and every composited strip, so that everything drawn on the
// page, flat colours and gallery-wrap sides included, is converted alike.
// On a one-channel (sgray) device page the converted gray goes out as one
// sample per pixel. A page drawn in sRGB for an Adobe RGB raster is
// converted into Adobe RGB numbers after the tone map (SetAdobeRGBConversion).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layout/IPrintingDrawer.h"
#include "engine/layout/PageToneMap.h"

class SRGBToAdobeRGB;
namespace platform {
class PrintDevice;
}

class CGDIPrintingDrawer : public IPrintingDrawer {
 public:
  // pageRect {0, 0, width, height} in layout units; bitDepth 8 or 16 (the
  // device page's depth). A driver may print at different horizontal and
  // vertical resolutions: x coordinates use dpiX, y coordinates dpiY.
  CGDIPrintingDrawer(platform::PrintDevice& device, const CVPI::GLRect& pageRect, int32_t dpiX,
                     int32_t dpiY, int32_t bitDepth);
  ~CGDIPrintingDrawer() override;

  bool SetClip(const CVPI::GLRect& rect) override;
  bool ClearClip() override;
  bool FillRect(const CVPI::GLRect& rect, double red, double green, double blue) override;
  bool DrawStrip(const CVPI::GLRect& destination, const StripPixels& strip,
                 const CVPI::Rect& stripRect, int32_t backgroundColor, const CVPI::GLRect& pageRect,
                 bool landscape) override;
  bool SampleStrip(const CVPI::GLRect& destination, const CVPI::Rect& stripRect,
                   const CVPI::GLRect& pageRect, bool landscape, StripSampling& sampling) override;
  bool DrawSampledStrip(const CVPI::GLRect& destination, const StripPixels& sampled,
                        const CVPI::Rect& stripRect, int32_t backgroundColor,
                        const CVPI::GLRect& pageRect, bool landscape) override;
  bool Capture(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) override;

  // The page's conversion (none by default).
  void SetToneMap(const PageToneMap& map) { tone_ = map; }
  // Everything drawn is converted from sRGB into Adobe RGB numbers, at the
  // page's depth, after the tone map (none by default).
  void SetAdobeRGBConversion(std::unique_ptr<SRGBToAdobeRGB> conversion);

  void SetOffset(int32_t x, int32_t y) {
    offsetX_ = x;
    offsetY_ = y;
  }
  // Moves everything drawn by whole device pixels (the centring of a
  // borderless page).
  void SetDeviceShift(int32_t x, int32_t y) {
    shiftX_ = x;
    shiftY_ = y;
  }
  // A layout rectangle in device pixels of the drawing origin, as drawing
  // places it.
  void ToDevice(const CVPI::GLRect& rect, int32_t& left, int32_t& top, int32_t& right,
                int32_t& bottom) const;
  int32_t DpiX() const { return dpiX_; }
  int32_t DpiY() const { return dpiY_; }

 private:
  int32_t ToDeviceX(double v) const;
  int32_t ToDeviceY(double v) const;
  // Where a strip of stripRect's size lands: the visible device rectangle
  // and, in columns_ and rows_, the strip positions (after the landscape
  // turn) composited for it. False when nothing of it is visible.
  bool Plan(const CVPI::GLRect& destination, const CVPI::Rect& stripRect,
            const CVPI::GLRect& pageRect, bool landscape, CVPI::Rect& visible);
  // Composites the pixels at (columns[j], rows[i]) of a w x h image over
  // the background, converts them and hands them to the device for the
  // visible rectangle.
  bool Draw(const uint8_t* pixels, uint64_t stride, int32_t w, int32_t h, bool argb,
            const std::vector<int32_t>& columns, const std::vector<int32_t>& rows,
            int32_t backgroundColor, const CVPI::Rect& visible);
  // Converts n composited R, G, B pixels and packs them to the device's
  // channels.
  template <typename Sample>
  void ToDevice(Sample* rgb, size_t n) const;

  platform::PrintDevice& device_;
  CVPI::GLRect pageRect_;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  int32_t shiftX_ = 0;
  int32_t shiftY_ = 0;
  int32_t bitDepth_;
  int32_t dpiX_;
  int32_t dpiY_;
  PageToneMap tone_ = PageToneMap::None();
  std::unique_ptr<SRGBToAdobeRGB> adobe_;
  std::vector<uint8_t> turned_;     // landscape strips after the quarter turn
  std::vector<uint8_t> composite_;  // visible part over the background, RGB, then the device's
  std::vector<int32_t> columns_;    // strip columns and rows composited
  std::vector<int32_t> rows_;
};
