// Shared records and small helpers of the QEN enhancement engine: pixel
// format codes, colour-space records, the correction parameter record and
// the record of computed correction amounts.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace qen {

// Stage result codes (0 = success).
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kErrBadArgument = -1;
inline constexpr int32_t kErrNoTables = -73000;
inline constexpr int32_t kErrConverterMemory = -2000;
inline constexpr int32_t kErrConverterEncoding = -2400;
inline constexpr int32_t kErrConverterDescriptor = -2600;

// Value returned by the two presets.
inline constexpr int32_t kPresetResult = 7425;

// Smallest side the analysis accepts.
inline constexpr int kMinAnalysisSide = 240;
inline constexpr int kMaxAnalysisLong = 320;

// The engine's pixel formats: bytes per pixel and the byte position of red,
// green and blue. Format 6 is lightness, a + 128, b + 128 and has no RGB.
struct PixelFormat {
  int bytes;
  int red;
  int green;
  int blue;
};
inline constexpr std::array<PixelFormat, 7> kPixelFormats = {{
    {3, 0, 1, 2},
    {3, 2, 1, 0},
    {4, 1, 2, 3},
    {4, 2, 1, 0},
    {4, 3, 2, 1},
    {4, 0, 1, 2},
    {3, -1, -1, -1},
}};
inline constexpr int kFormatArgb = 2;
inline constexpr int kFormatRgba = 5;

inline bool IsRgbFormat(int code) { return code >= 0 && code <= 5; }

// PixelType codes used by the rest of the engine.
enum PixelTypeCode : int {
  kPixelTypeRGB = 1,
  kPixelTypeRGBA = 2,
  kPixelTypeARGB = 3,
  kPixelTypeBGRA = 4,
  kPixelTypeCMYK = 5,
  kPixelTypeGray = 6,
};

// Bytes per pixel of a PixelType at 8 bits (0 for an unknown type).
inline int PixelTypeBytes(int type) {
  switch (type) {
    case kPixelTypeRGB: return 3;
    case kPixelTypeRGBA:
    case kPixelTypeARGB:
    case kPixelTypeBGRA:
    case kPixelTypeCMYK: return 4;
    case kPixelTypeGray: return 1;
    default: return 0;
  }
}

// Luma of an RGB pixel, for 8- and 16-bit samples alike.
inline int Luma(int r, int g, int b) { return (38 * r + 76 * g + 14 * b) >> 7; }

inline int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
inline int ClampAmount(int v) { return Clamp(v, -128, 127); }
inline int ClampByte(int v) { return Clamp(v, 0, 255); }

// Colour-space record: gamma x 10, an alternative gamma with its flag, and
// the colorant matrix x 10000 (X of R, G, B; Y of R, G, B; Z of R, G, B).
struct ColorSpaceRecord {
  int32_t kind = 0;
  int32_t altGamma = 0;
  int32_t altFlag = 0;
  std::array<int32_t, 9> primaries{};
  bool IsSet() const { return kind != 0 || altFlag != 0; }
};

// The thirteen values of the correction parameter record, 1-based in the
// documentation: value 1 mode, value 2 general strength, values 3..7 and
// 9..11 levels (0 = off, 3 = the reference table's default), values 8, 12
// and 13 options. Read them through the named accessors.
struct CorrectionParams {
  std::array<int32_t, 13> v{};
  int Mode() const { return v[0]; }
  int Strength() const { return v[1]; }
  int ToneLevel() const { return v[2]; }  // levels and contrast
  int BrightnessLevel() const { return v[3]; }
  int ColourBalanceLevel() const { return v[4]; }  // cast, highlight and mid-tone balance
  int VividnessLevel() const { return v[5]; }
  int SharpnessLevel() const { return v[6]; }
  int CastShareLevel() const { return v[8]; }  // share of the cast removed
  int SceneryLevel() const { return v[9]; }    // colour-region emphasis for scenery
  int SkinLevel() const { return v[10]; }      // warm-region protection
  int BalanceOption() const { return v[12]; }  // 2..5: a fixed balance, 1: none
  int Value(int oneBased) const { return v[static_cast<size_t>(oneBased - 1)]; }
};

// Image description filled by SetGeometry.
struct Geometry {
  int width = 0;
  int height = 0;
  int analysisSourceWidth = 0;
  int analysisSourceHeight = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  int rowBytes = 0;
  int bits = 8;
  int inFormat = 0;
  int outFormat = 0;
  bool valid = false;
};

// Per-channel amount groups (red, green, blue).
using ChannelAmounts = std::array<int32_t, 3>;

// The outcome of ComputeCorrection. Every amount is in -128..127, 0 = no change.
struct CorrectionAmounts {
  int32_t black = 0;
  int32_t white = 0;
  int32_t contrast = 0;
  int32_t brightness = 0;
  // Vividness slots: general, then warm, green and blue colour regions.
  std::array<int32_t, 4> vivid{};
  ChannelAmounts balance{};           // colour balance (mid-tones), curve group 1
  ChannelAmounts castBalance{};       // second per-channel group, curve group 2
  ChannelAmounts highlightBalance{};  // curve group 3
  ChannelAmounts channelContrast{};   // curve group 4
  ChannelAmounts channelGamma{};      // curve group 4
  ChannelAmounts regionLightness{};   // warm, green and blue regions
  int32_t filterStrength = 0;
  int32_t filterThreshold = 0;
  std::array<int32_t, 5> scene{};  // S1..S5 after combination
  int32_t rawScene = 0;            // classifier decision: 2, 4 or 5
  int32_t sceneClass = 0;
  bool valid = false;
};

}  // namespace qen
