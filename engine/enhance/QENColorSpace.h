// The engine's own small colour model: RGB colour-space descriptors in
// 16.16 fixed point and pixel converters between numbered encodings.
#pragma once

#include <array>
#include <cstdint>

#include "engine/enhance/QENTypes.h"

namespace qen {

// Colorant matrix (rows X, Y, Z; columns red, green, blue) and gamma, both
// value x 65536.
struct RgbDescriptor {
  std::array<int32_t, 9> matrix{};
  int32_t gamma = 0;

  // The engine's reference space: sRGB colorants adapted to D50, gamma 2.2.
  static RgbDescriptor Default();
  // From a colour-space record; an unset record gives the default.
  static RgbDescriptor FromRecord(const ColorSpaceRecord& record);

  double Gamma() const { return gamma / 65536.0; }
  // Matrix in doubles, row-major.
  std::array<double, 9> Matrix() const;
  // Inverse of the matrix; false when singular.
  bool InverseMatrix(std::array<double, 9>& out) const;
  bool operator==(const RgbDescriptor& other) const = default;
};

// Numbered encodings of 8-bit triplets.
enum Encoding : int {
  kEncReferenceRgb = 0,  // RGB of the reference space (sRGB D50, gamma 2.2)
  kEncDeviceRgb = 1,     // RGB of the converter's descriptor
  kEncLinearRgb = 2,     // linear RGB of the descriptor
  kEncLab = 3,           // L x 2.55, a + 128, b + 128 (D50)
  kEncXyz = 4,           // X, Y, Z x 255 (D50)
  kEncLumaDiff = 5,      // luma, (B - Y) / 2 + 128, (R - Y) / 2 + 128
  kEncLch = 6,           // L x 2.55, chroma, hue x 256 / 360
  kEncGray = 7,          // luma in all three
  kEncHsv = 8,           // hue x 256 / 360, saturation x 255, value
  kEncCmy = 9,           // 255 - R, 255 - G, 255 - B (source only)
  kEncodingCount = 10,
};

// Whether a converter from encoding src (row, 0..9) to dst (column, 0..8) exists.
bool EncodingPairAllowed(int src, int dst);

// Converts 8-bit triplets between two encodings. Device-relative encodings
// use the source descriptor on input and the destination descriptor on output.
class PixelConverter {
 public:
  // 0, or -2400 for encodings outside 0..9 or a pair that is not allowed,
  // -2600 when a device-relative side has no descriptor.
  int32_t Create(int srcEncoding, int dstEncoding, const RgbDescriptor* srcDesc,
                 const RgbDescriptor* dstDesc);
  bool Ready() const { return ready_; }

  // count triplets, 3 bytes each; in and out may be the same buffer.
  void Convert(const uint8_t* in, uint8_t* out, int count) const;
  // One triplet to three 16-bit values (8-bit scale x 257, full precision).
  void ConvertPixel16(const uint8_t in[3], uint16_t out[3]) const;

 private:
  void ToXyz(const uint8_t in[3], double xyz[3]) const;
  void FromXyz(const double xyz[3], double out[3]) const;

  int src_ = 0;
  int dst_ = 0;
  bool ready_ = false;
  std::array<double, 9> srcM_{};
  std::array<double, 9> dstInv_{};
  std::array<double, 256> srcLinear_{};  // device value -> linear, source side
  double dstGamma_ = 2.2;
  std::array<double, 9> refM_{};
  std::array<double, 9> refInv_{};
  std::array<double, 256> refLinear_{};
};

bool EncodingIsDeviceRelative(int encoding);

}  // namespace qen
