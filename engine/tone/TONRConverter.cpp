/*
 * Validates a buffer description and settings, then tones the pixels in place. ConvertTONR builds
 * one tone table and three per-channel toning curves, and each curve becomes a 256-byte lookup
 * table. MapPixels then picks a compile-time layout of MapRows that rewrites only the red, green
 * and blue bytes of each pixel. The context keeps the description, the pixel pointer and the
 * curves, and after success the settings too.
 */
#include "engine/tone/TONRConverter.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/tone/TONRToneTable.h"
#include "engine/tone/TONRToning.h"

namespace {

struct PixelLayout {
  int32_t bytesPerPixel;
  int32_t red, green, blue;  // byte positions inside a pixel
};

// Layout of a format, or bytesPerPixel 0 when format and depth do not match.
PixelLayout LayoutOf(const TONRImageDesc& desc) {
  // Clearing the ignored bit first means a format such as 0x80004 is treated as 4 (ARGB).
  const int32_t format = desc.format & ~TONRFormat::kIgnoredBit;
  if (desc.bitsPerPixel == 24) {
    if (format == TONRFormat::kRGB) return {3, 0, 1, 2};
    if (format == TONRFormat::kBGR) return {3, 2, 1, 0};
  } else if (desc.bitsPerPixel == 32) {
    if (format == TONRFormat::kARGB) return {4, 1, 2, 3};
    if (format == TONRFormat::kBGRX) return {4, 2, 1, 0};
    if (format == TONRFormat::kRGBX) return {4, 0, 1, 2};
  }
  return {0, 0, 0, 0};
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// The tone type becomes the exponent toneType / 180 in BuildToneTable, so only these six exponents
// are accepted; 180 leaves the table unchanged.
bool IsToneType(int32_t value) {
  constexpr std::array<int32_t, 6> kToneTypes{140, 160, 180, 200, 220, 240};
  return std::find(kToneTypes.begin(), kToneTypes.end(), value) != kToneTypes.end();
}

using ByteTable = std::array<uint8_t, 256>;

ByteTable ToBytes(const TONRCurve& curve) {
  ByteTable bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The toning quadratic can leave 0..1 for strong targets; clamp instead
    // of letting the byte wrap around.
    const double level = std::clamp(curve[i] * 255 + 0.5, 0.0, 255.0);
    // Adding 0.5 before truncation rounds to nearest: 0.5 becomes 128.0, then 128.
    bytes[i] = static_cast<uint8_t>(level);
  }
  return bytes;
}

// The channel offsets are template arguments, so the per-pixel code has no branches. The inner
// loop handles four pixels per pass and the tail loop handles the rest; for example, width 10 runs
// x = 0..7 in two passes, then 8 and 9.
template <int32_t kBytes, int32_t kRed, int32_t kGreen, int32_t kBlue>
void MapRows(const TONRImageDesc& desc, uint8_t* pixels, const ByteTable& r, const ByteTable& g,
             const ByteTable& b) {
  auto mapPixel = [&](uint8_t* p) {
    p[kRed] = r[p[kRed]];
    p[kGreen] = g[p[kGreen]];
    p[kBlue] = b[p[kBlue]];
  };
  const int32_t width = desc.width;
  for (int32_t y = 0; y < desc.height; ++y) {
    // Rows start stride bytes apart, so any padding at the end of a row is never touched.
    uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * desc.stride;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
      uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * kBytes;
      mapPixel(p);
      mapPixel(p + kBytes);
      mapPixel(p + 2 * kBytes);
      mapPixel(p + 3 * kBytes);
    }
    for (; x < width; ++x) mapPixel(row + static_cast<std::ptrdiff_t>(x) * kBytes);
  }
}

void MapPixels(const TONRImageDesc& desc, const PixelLayout& layout, uint8_t* pixels,
               const TONRContext& context) {
  const ByteTable r = ToBytes(context.red);
  const ByteTable g = ToBytes(context.green);
  const ByteTable b = ToBytes(context.blue);
  // The layout is identified by its red offset: 3 bytes with red at 0 is RGB, otherwise BGR; 4
  // bytes with red at 1 is ARGB, at 2 is BGRX, otherwise RGBX.
  if (layout.bytesPerPixel == 3) {
    if (layout.red == 0) {
      MapRows<3, 0, 1, 2>(desc, pixels, r, g, b);
    } else {
      MapRows<3, 2, 1, 0>(desc, pixels, r, g, b);
    }
  } else if (layout.red == 1) {
    MapRows<4, 1, 2, 3>(desc, pixels, r, g, b);
  } else if (layout.red == 2) {
    MapRows<4, 2, 1, 0>(desc, pixels, r, g, b);
  } else {
    MapRows<4, 0, 1, 2>(desc, pixels, r, g, b);
  }
}

}  // namespace

int32_t ValidateTONR(const TONRContext* context, const TONRParameters* parameters,
                     const TONRImageDesc* desc, const uint8_t* pixels) {
  using namespace TONRResult;
  if (context == nullptr) return kNoContext;
  if (desc == nullptr || pixels == nullptr || parameters == nullptr) return kMissingInput;

  if (desc->width <= 0 || desc->height <= 0 || desc->stride <= 0) return kBadImage;
  const PixelLayout layout = LayoutOf(*desc);
  if (layout.bytesPerPixel == 0) return kBadImage;
  // Rows must not overlap, or pixels would be converted twice.
  if (static_cast<int64_t>(desc->width) * layout.bytesPerPixel > desc->stride) return kBadImage;

  const TONRParameters& p = *parameters;
  // Checks run in this order, so when several inputs are bad the first failing group decides the
  // code. For example, an out-of-range mode is only reported once the circle point, brightness and
  // contrast pass.
  if (!InRange(p.circleX, -75, 75) || !InRange(p.circleY, -75, 75) ||
      !InRange(p.brightness, -25, 25) || !InRange(p.contrast, -25, 25)) {
    return kAdjustmentOutOfRange;
  }
  if (!InRange(p.mode, 0, 3)) return kSettingInvalid;
  if (!InRange(p.shadow, -25, 25) || !InRange(p.highlight, -25, 25)) {
    return kAdjustmentOutOfRange;
  }
  if (!InRange(p.maxDensity, -50, 0) || !InRange(p.highlightPoint, 0, 1) ||
      !IsToneType(p.toneType)) {
    return kSettingInvalid;
  }
  return kOk;
}

int32_t ConvertTONR(TONRContext* context, const TONRParameters* parameters,
                    const TONRImageDesc* desc, uint8_t* pixels) {
  const int32_t result = ValidateTONR(context, parameters, desc, pixels);
  if (result != TONRResult::kOk) return result;

  // Context fields are written only after validation, and MapPixels cannot fail, so a rejected
  // call leaves both the context and the pixels as they were.
  context->desc = *desc;
  context->pixels = pixels;
  const TONRCurve tone = BuildToneTable(*parameters);
  const std::array<double, 3> targets =
      ComputeToningTargets(parameters->circleX, parameters->circleY);
  context->red = BuildToningCurve(tone, targets[0]);
  context->green = BuildToningCurve(tone, targets[1]);
  context->blue = BuildToningCurve(tone, targets[2]);

  MapPixels(*desc, LayoutOf(*desc), pixels, *context);
  context->lastApplied = *parameters;
  return TONRResult::kOk;
}
