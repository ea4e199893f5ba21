/*
 * Draws a page onto a print device, turning layout coordinates into device pixels through the
 * offset, the device shift and the per-axis dpi. Every fill and every composited strip passes
 * through the page tone map, is packed to the device's channel count and, when set, is converted
 * into Adobe RGB numbers before it reaches the device. A strip is drawn in two steps. Plan clips
 * it to the page and picks the strip rows and columns to composite. Draw composites those over the
 * background into composite_ and hands that buffer over. Plan leaves its choice in columns_ and
 * rows_, which the callers read straight after it.
 */
#include "engine/print/CGDIPrintingDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/print/PrintRules.h"
#include "engine/print/SRGBToAdobeRGB.h"
#include "platform/printdevice/PrintDevice.h"

namespace {

// Composites strip pixels over the background into RGB at the same depth:
// output row i, column j takes the strip pixel at (cols[j], rows[i]); a
// position outside the w x h strip shows the background. Sample = uint8_t
// or uint16_t; channel offsets give the order (RGBA: r0 g1 b2 a3; ARGB: a0
// r1 g2 b3).
template <typename Sample>
void Composite(const uint8_t* pixels, uint64_t stride, int32_t w, int32_t h, bool argb,
               const std::vector<int32_t>& cols, const std::vector<int32_t>& rows,
               const Sample background[3], Sample* out) {
  // kMax is full scale, 255 for 8-bit samples and 65535 for 16-bit ones, so an alpha stands for
  // alpha / kMax.
  constexpr uint32_t kMax = sizeof(Sample) == 1 ? 255u : 65535u;
  // r is the offset of red, with green and blue after it, and a is the offset of alpha: RGBA gives
  // r = 0, a = 3; ARGB gives r = 1, a = 0.
  const int r = argb ? 1 : 0, a = argb ? 0 : 3;
  for (const int32_t y : rows) {
    // For a row outside the strip the row pointer is set to the strip's start but never read:
    // every column of that output row takes the background.
    const bool rowInside = y >= 0 && y < h;
    const auto* row = reinterpret_cast<const Sample*>(
        pixels + (rowInside ? stride * static_cast<uint64_t>(y) : 0));
    for (const int32_t x : cols) {
      if (!rowInside || x < 0 || x >= w) {
        out[0] = background[0];
        out[1] = background[1];
        out[2] = background[2];
        out += 3;
        continue;
      }
      // Four samples per pixel, so column x starts at sample 4x of the row.
      const Sample* p = row + 4 * static_cast<int64_t>(x);
      const uint32_t alpha = p[a];
      if (alpha == kMax) {
        // Opaque, as a photograph's pixels are: the blend gives the pixel.
        out[0] = p[r];
        out[1] = p[r + 1];
        out[2] = p[r + 2];
        out += 3;
        continue;
      }
      // 8-bit example with sample 200, alpha 128 and background 255: src = 200*128/255 = 100, and
      // the background term is (255*127 + 127)/255 = 127, so the output is 227.
      for (int k = 0; k < 3; ++k) {
        // Premultiplied source over the opaque background.
        const uint32_t src = static_cast<uint32_t>(p[r + k]) * alpha / kMax;
        out[k] = static_cast<Sample>(
            src + (static_cast<uint64_t>(background[k]) * (kMax - alpha) + kMax / 2) / kMax);
      }
      out += 3;
    }
  }
}

// The strip positions [first, first + sourceSize) shown on a device span
// of deviceSize pixels. The device stretches with nearest sampling, so when
// the span is shorter than the source only the positions it will sample
// are kept, one per device pixel (and the device then copies them 1:1);
// otherwise every position is kept and the device enlarges them.
void SampledPositions(int32_t first, int32_t sourceSize, int32_t deviceSize,
                      std::vector<int32_t>& positions) {
  // The vector is cleared first, because columns_ and rows_ are reused from plan to plan.
  positions.clear();
  // Example: 10 source positions on a 4-pixel span keep 4 positions, chosen by NearestSourceIndex.
  // 4 source positions on a 10-pixel span keep all 4, and the device repeats them.
  if (deviceSize < sourceSize) {
    for (int32_t d = 0; d < deviceSize; ++d)
      positions.push_back(first + platform::NearestSourceIndex(d, sourceSize, deviceSize));
  } else {
    for (int32_t i = 0; i < sourceSize; ++i) positions.push_back(first + i);
  }
}

// A quarter turn clockwise: pixel (row r, column c) of a srcW x srcH image
// goes to row c, column srcH - 1 - r.
void TurnClockwise(const uint8_t* src, uint64_t stride, int32_t srcW, int32_t srcH, uint32_t bpp,
                   uint8_t* dst) {
  // The turned image is srcH pixels wide and its rows are packed with no padding, whatever the
  // source stride. Example: in a 3 x 2 source, pixel (row 0, column 2) lands at row 2, column 1.
  const uint64_t dstStride = static_cast<uint64_t>(srcH) * bpp;
  for (int32_t r = 0; r < srcH; ++r) {
    const uint8_t* row = src + stride * static_cast<uint64_t>(r);
    for (int32_t c = 0; c < srcW; ++c) {
      // Each pixel is copied as one block of bpp bytes, so the same code turns 8-bit and 16-bit
      // strips.
      std::memcpy(
          dst + dstStride * static_cast<uint64_t>(c) + static_cast<uint64_t>(srcH - 1 - r) * bpp,
          row + static_cast<uint64_t>(c) * bpp, bpp);
    }
  }
}

}  // namespace

// Any bitDepth other than 16 is treated as 8.
CGDIPrintingDrawer::CGDIPrintingDrawer(platform::PrintDevice& device, const CVPI::GLRect& pageRect,
                                       int32_t dpiX, int32_t dpiY, int32_t bitDepth)
    : device_(device),
      pageRect_(pageRect),
      bitDepth_(bitDepth == 16 ? 16 : 8),
      dpiX_(dpiX),
      dpiY_(dpiY) {}

CGDIPrintingDrawer::~CGDIPrintingDrawer() = default;

void CGDIPrintingDrawer::SetAdobeRGBConversion(std::unique_ptr<SRGBToAdobeRGB> conversion) {
  adobe_ = std::move(conversion);
}

// Device x is the device shift, plus the offset converted at dpiX, plus the coordinate converted
// at dpiX. Because the offset is converted on its own, every coordinate moves by the same number
// of pixels.
int32_t CGDIPrintingDrawer::ToDeviceX(double v) const {
  return shiftX_ + printrules::LayoutToDevice(offsetX_, dpiX_) +
         printrules::LayoutToDevice(v, dpiX_);
}

// The same sum for y, at dpiY.
int32_t CGDIPrintingDrawer::ToDeviceY(double v) const {
  return shiftY_ + printrules::LayoutToDevice(offsetY_, dpiY_) +
         printrules::LayoutToDevice(v, dpiY_);
}

void CGDIPrintingDrawer::ToDevice(const CVPI::GLRect& rect, int32_t& left, int32_t& top,
                                  int32_t& right, int32_t& bottom) const {
  left = ToDeviceX(rect.left);
  top = ToDeviceY(rect.top);
  right = ToDeviceX(rect.right);
  bottom = ToDeviceY(rect.bottom);
}

// The clip's edges take the same conversion as drawn rectangles, so a clip lines up with what is
// drawn; it always reports success.
bool CGDIPrintingDrawer::SetClip(const CVPI::GLRect& rect) {
  device_.SetClip(
      {ToDeviceX(rect.left), ToDeviceY(rect.top), ToDeviceX(rect.right), ToDeviceY(rect.bottom)});
  return true;
}

bool CGDIPrintingDrawer::ClearClip() {
  device_.ClearClip();
  return true;
}

template <typename Sample>
void CGDIPrintingDrawer::ToDevice(Sample* rgb, size_t n) const {
  // The tone map works on interleaved RGB. For a one-channel device the pixels are then packed in
  // place, one sample each, at the front of the buffer.
  tone_.Map(rgb, n);
  if (device_.Channels() != 1) return;
  // Neutral after the map (or taken as its gray otherwise): one sample.
  const bool gray = tone_.GivesGray();
  // Packing in place works because pixel i is written to sample i, which is never beyond sample 3i
  // where its own RGB starts. Any sample it overwrites belongs to a pixel already read.
  for (size_t i = 0; i < n; ++i) {
    const Sample* p = rgb + 3 * i;
    // When the map already gives neutral pixels, red serves as the gray; otherwise GrayLevel
    // combines the three samples.
    rgb[i] = gray ? p[0] : static_cast<Sample>(PageToneMap::GrayLevel(p[0], p[1], p[2]));
  }
}

bool CGDIPrintingDrawer::FillRect(const CVPI::GLRect& rect, double red, double green, double blue) {
  // The colour at 8 bits, converted like the thumbnail's pixels, then
  // widened for a 16-bit page.
  uint8_t rgb[3];
  const double fractions[3] = {red, green, blue};
  for (int k = 0; k < 3; ++k)
    rgb[k] = static_cast<uint8_t>(std::floor(std::clamp(fractions[k], 0.0, 1.0) * 255 + 0.5));
  // The tone map and channel packing run on the 8-bit colour; on a one-channel device the gray is
  // left in rgb[0].
  ToDevice(rgb, 1);
  // At 8 bits the Adobe RGB conversion runs here. At 16 bits it runs after widening, so it always
  // works at the page's depth.
  if (adobe_ && bitDepth_ == 8 && !adobe_->Convert(rgb, 1, 1)) return false;
  uint16_t levels[3];
  for (int k = 0; k < 3; ++k)
    levels[k] = static_cast<uint16_t>(bitDepth_ == 16 ? rgb[k] * 257 : rgb[k]);
  if (adobe_ && bitDepth_ == 16 && !adobe_->Convert(levels, 1, 1)) return false;
  return device_.FillRect(
      {ToDeviceX(rect.left), ToDeviceY(rect.top), ToDeviceX(rect.right), ToDeviceY(rect.bottom)},
      levels[0], levels[1], levels[2]);
}

bool CGDIPrintingDrawer::Plan(const CVPI::GLRect& destination, const CVPI::Rect& stripRect,
                              const CVPI::GLRect& pageRect, bool landscape, CVPI::Rect& visible) {
  // The destination takes the drawing conversion, while w and h are the strip's size in
  // stripRect's orientation.
  const CVPI::Rect d{ToDeviceX(destination.left), ToDeviceY(destination.top),
                     ToDeviceX(destination.right), ToDeviceY(destination.bottom)};
  const auto w = static_cast<int32_t>(stripRect.Width());
  const auto h = static_cast<int32_t>(stripRect.Height());
  // A landscape page's rectangle is turned before its device size bounds the visible part.
  const CVPI::GLRect page = landscape ? printrules::TurnPageRect(pageRect) : pageRect;
  const int32_t pageW = printrules::LayoutToDevice(page.Width(), dpiX_);
  const int32_t pageH = printrules::LayoutToDevice(page.Height(), dpiY_);
  CVPI::Rect s;
  // When nothing is visible this returns false before the sampling, leaving columns_ and rows_ as
  // the previous plan left them.
  if (!printrules::VisiblePart(d, w, h, pageW, pageH, visible, s)) return false;
  // Columns are sampled against the visible width and rows against the visible height, so the
  // composite has at most one pixel per device pixel each way.
  SampledPositions(s.left, s.Width(), visible.Width(), columns_);
  SampledPositions(s.top, s.Height(), visible.Height(), rows_);
  return true;
}

bool CGDIPrintingDrawer::DrawStrip(const CVPI::GLRect& destination, const StripPixels& strip,
                                   const CVPI::Rect& stripRect, int32_t backgroundColor,
                                   const CVPI::GLRect& pageRect, bool landscape) {
  // A strip is refused unless it has data at the page's depth and a positive size. Its stride must
  // also hold a row of four samples per pixel.
  const int32_t bytesPerChannel = bitDepth_ / 8;
  if (strip.data == nullptr || strip.bytesPerChannel != bytesPerChannel || strip.width <= 0 ||
      strip.height <= 0 ||
      strip.stride < static_cast<uint64_t>(strip.width) * 4u * bytesPerChannel) {
    return false;
  }
  const uint8_t* pixels = strip.data;
  uint64_t stride = strip.stride;
  const auto w = static_cast<int32_t>(stripRect.Width());
  const auto h = static_cast<int32_t>(stripRect.Height());
  const uint32_t bpp = 4u * static_cast<uint32_t>(bytesPerChannel);
  // A landscape strip is turned into turned_ first, so Plan and compositing both see stripRect's
  // orientation. Its stride becomes the packed turned row.
  if (landscape) {
    // The pixels are still h columns wide and w rows high.
    if (strip.width != h || strip.height != w) return false;
    try {
      turned_.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * bpp);
    } catch (const std::bad_alloc&) {
      return false;
    }
    TurnClockwise(strip.data, strip.stride, strip.width, strip.height, bpp, turned_.data());
    pixels = turned_.data();
    stride = static_cast<uint64_t>(w) * bpp;
  } else if (strip.width != w || strip.height != h) {
    return false;
  }
  CVPI::Rect v;
  try {
    // A strip that shows nothing is skipped with true. Only an allocation failure in Plan counts
    // as a failure.
    if (!Plan(destination, stripRect, pageRect, landscape, v)) return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Draw(pixels, stride, w, h, strip.order == StripPixels::Order::kARGB, columns_, rows_,
              backgroundColor, v);
}

bool CGDIPrintingDrawer::SampleStrip(const CVPI::GLRect& destination, const CVPI::Rect& stripRect,
                                     const CVPI::GLRect& pageRect, bool landscape,
                                     StripSampling& sampling) {
  // The sampling starts empty, so a strip that shows nothing gets no columns or rows and true.
  sampling.columns.clear();
  sampling.rows.clear();
  CVPI::Rect v;
  try {
    if (Plan(destination, stripRect, pageRect, landscape, v)) {
      sampling.columns = columns_;
      sampling.rows = rows_;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CGDIPrintingDrawer::DrawSampledStrip(const CVPI::GLRect& destination,
                                          const StripPixels& sampled, const CVPI::Rect& stripRect,
                                          int32_t backgroundColor, const CVPI::GLRect& pageRect,
                                          bool landscape) {
  const int32_t bytesPerChannel = bitDepth_ / 8;
  CVPI::Rect v;
  try {
    // Plan runs again here. The sampled pixels must be exactly columns_.size() wide and
    // rows_.size() high, and any other size is refused.
    if (!Plan(destination, stripRect, pageRect, landscape, v)) return true;
    // The pixels are the sampled ones already: each is composited once.
    if (sampled.data == nullptr || sampled.bytesPerChannel != bytesPerChannel ||
        sampled.width != static_cast<int32_t>(columns_.size()) ||
        sampled.height != static_cast<int32_t>(rows_.size()) ||
        sampled.stride < static_cast<uint64_t>(sampled.width) * 4u * bytesPerChannel) {
      return false;
    }
    // columns_ and rows_ become 0..n-1, so column j of the output reads column j of the sampled
    // image.
    for (size_t j = 0; j < columns_.size(); ++j) columns_[j] = static_cast<int32_t>(j);
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = static_cast<int32_t>(i);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Draw(sampled.data, sampled.stride, sampled.width, sampled.height,
              sampled.order == StripPixels::Order::kARGB, columns_, rows_, backgroundColor, v);
}

bool CGDIPrintingDrawer::Draw(const uint8_t* pixels, uint64_t stride, int32_t w, int32_t h,
                              bool argb, const std::vector<int32_t>& columns,
                              const std::vector<int32_t>& rows, int32_t backgroundColor,
                              const CVPI::Rect& v) {
  const int32_t bytesPerChannel = bitDepth_ / 8;
  try {
    // composite_ holds three samples per pixel at the page's depth. It is sized for RGB even for a
    // one-channel device, whose packed gray fills only its front.
    composite_.resize(columns.size() * rows.size() * 3 * static_cast<size_t>(bytesPerChannel));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto outW = static_cast<int32_t>(columns.size());
  const auto outH = static_cast<int32_t>(rows.size());
  const CVPI::Color bg(backgroundColor);
  const size_t count = columns.size() * rows.size();
  if (bitDepth_ == 16) {
    // The 8-bit background is widened by 257, as fills are.
    const uint16_t background[3] = {static_cast<uint16_t>(bg.Red() * 257),
                                    static_cast<uint16_t>(bg.Green() * 257),
                                    static_cast<uint16_t>(bg.Blue() * 257)};
    auto* out = reinterpret_cast<uint16_t*>(composite_.data());
    Composite<uint16_t>(pixels, stride, w, h, argb, columns, rows, background, out);
    // The conversion runs after compositing, so background and strip pixels are converted alike.
    ToDevice(out, count);
    if (adobe_ && !adobe_->Convert(out, outW, outH)) return false;
  } else {
    const uint8_t background[3] = {bg.Red(), bg.Green(), bg.Blue()};
    Composite<uint8_t>(pixels, stride, w, h, argb, columns, rows, background, composite_.data());
    ToDevice(composite_.data(), count);
    if (adobe_ && !adobe_->Convert(composite_.data(), outW, outH)) return false;
  }
  // The row size is outW pixels of the device's channel count at the page's depth. For example,
  // 100 pixels, 3 channels and 16 bits give 600 bytes.
  return device_.DrawImage({v.left, v.top, v.right, v.bottom}, outW, outH, composite_.data(),
                           static_cast<size_t>(outW) * static_cast<size_t>(device_.Channels()) *
                               static_cast<size_t>(bytesPerChannel));
}

// Capture always returns false.
bool CGDIPrintingDrawer::Capture(std::vector<uint8_t>&, int32_t&, int32_t&) { return false; }
