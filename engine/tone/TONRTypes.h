// Records shared by the monochrome toning engine: the user settings, the
// description of the pixel buffer being converted and the working context of
// one conversion.
#pragma once

#include <array>
#include <cstdint>

#include "engine/color/TONRSettings.h"

// Pixel formats of the buffers the engine converts. The bit
// kTONRFormatIgnoredBit may be set on any of them and is ignored.
namespace TONRFormat {
inline constexpr int32_t kRGB = 1;    // 24 bpp, R G B
inline constexpr int32_t kBGR = 2;    // 24 bpp, B G R
inline constexpr int32_t kARGB = 4;   // 32 bpp, A R G B (alpha untouched)
inline constexpr int32_t kBGRX = 8;   // 32 bpp, B G R x (fourth byte untouched)
inline constexpr int32_t kRGBX = 16;  // 32 bpp, R G B x (fourth byte untouched)
inline constexpr int32_t kIgnoredBit = 0x80000;
}  // namespace TONRFormat

struct TONRImageDesc {
  int32_t width = 0;         // pixels per row
  int32_t height = 0;        // rows
  int32_t bitsPerPixel = 0;  // 24 or 32
  int32_t format = 0;        // one of TONRFormat
  int32_t stride = 0;        // bytes from the start of one row to the next
};

using TONRCurve = std::array<double, 256>;

// Working record of one conversion; value-initialise it (all zero) before use.
struct TONRContext {
  TONRParameters lastApplied{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // last successful settings
  TONRImageDesc desc{};       // copy of the description being converted
  uint8_t* pixels = nullptr;  // buffer being converted
  TONRCurve red{};            // toning curves, input byte -> 0..1
  TONRCurve green{};
  TONRCurve blue{};
};

// Results of ConvertTONR.
namespace TONRResult {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kBadImage = 6;  // size, stride or pixel format unusable
inline constexpr int32_t kNoContext = 12;
inline constexpr int32_t kMissingInput = 13;          // no description, pixels or settings
inline constexpr int32_t kSettingInvalid = 80;        // mode, density, highlight point, tone type
inline constexpr int32_t kAdjustmentOutOfRange = 81;  // circle point or a slider
}  // namespace TONRResult
