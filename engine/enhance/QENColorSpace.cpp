/*
 * Converts 8-bit triplets between numbered colour encodings by sending every pixel through D50 XYZ
 * in doubles. ToXyz decodes the source encoding, FromXyz encodes the destination, and Convert and
 * ConvertPixel16 round the result to 8 or 16 bits. Create must succeed before any conversion. It
 * checks the pair against the compatibility table, requires a descriptor for each device-relative
 * side, and precomputes the matrices, inverses and 256-entry linearisation tables that the two
 * halves read. RgbDescriptor holds colorant matrices and gamma in 16.16 fixed point, and they
 * become doubles only when a converter is built.
 */
#include "engine/enhance/QENColorSpace.h"

#include <cmath>
#include <numbers>

namespace qen {

namespace {

// D50 white point X, Y, Z; it scales both the Lab and the LCh decoding and encoding.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// Rows: source encoding 0..9; columns: destination encoding 0..8.
constexpr bool kCompatibility[10][9] = {
    // 0  1  2  3  4  5  6  7  8
    {1, 1, 1, 1, 1, 1, 1, 1, 1},  // reference RGB
    {1, 1, 1, 1, 1, 1, 1, 1, 1},  // device RGB
    {1, 1, 1, 1, 1, 1, 1, 1, 1},  // linear RGB
    {1, 1, 1, 1, 1, 1, 1, 0, 0},  // Lab
    {1, 1, 1, 1, 1, 0, 0, 0, 0},  // XYZ
    {1, 1, 1, 1, 0, 1, 0, 1, 0},  // luma and differences
    {1, 1, 0, 1, 0, 0, 1, 0, 0},  // LCh
    {0, 1, 0, 0, 0, 0, 0, 1, 0},  // gray
    {1, 1, 0, 0, 0, 0, 0, 0, 1},  // HSV
    {1, 1, 1, 1, 0, 0, 0, 0, 0},  // CMY
};

// Inverts a row-major 3x3 matrix as the adjugate over the determinant. When |det| is at most
// 1e-12, ok is false and an all-zero matrix comes back, so callers must check ok before using the
// result.
std::array<double, 9> Invert(const std::array<double, 9>& m, bool& ok) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  std::array<double, 9> r{};
  ok = std::fabs(det) > 1e-12;
  if (!ok) return r;
  const double k = 1.0 / det;
  r[0] = (m[4] * m[8] - m[5] * m[7]) * k;
  r[1] = (m[2] * m[7] - m[1] * m[8]) * k;
  r[2] = (m[1] * m[5] - m[2] * m[4]) * k;
  r[3] = (m[5] * m[6] - m[3] * m[8]) * k;
  r[4] = (m[0] * m[8] - m[2] * m[6]) * k;
  r[5] = (m[2] * m[3] - m[0] * m[5]) * k;
  r[6] = (m[3] * m[7] - m[4] * m[6]) * k;
  r[7] = (m[1] * m[6] - m[0] * m[7]) * k;
  r[8] = (m[0] * m[4] - m[1] * m[3]) * k;
  return r;
}

void MulMat(const std::array<double, 9>& m, const double in[3], double out[3]) {
  out[0] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2];
  out[1] = m[3] * in[0] + m[4] * in[1] + m[5] * in[2];
  out[2] = m[6] * in[0] + m[7] * in[1] + m[8] * in[2];
}

// CIE Lab forward function with epsilon 216/24389 and kappa 24389/27: the cube root above epsilon
// and the linear segment below it, so zero and tiny ratios stay finite.
double LabF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double k = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// Inverse of LabF; it picks the branch by comparing the cubed value with the same epsilon.
double LabFInv(double f) {
  const double t = f * f * f;
  return t > 216.0 / 24389.0 ? t : (116.0 * f - 16.0) / (24389.0 / 27.0);
}

// Linear light is clamped to 0..1 before the power, so negative or out-of-gamut matrix results
// give 0 or 255 rather than NaN. For example, 0.5 at gamma 2.2 gives about 186.
double Encode(double linear, double gamma) {
  return 255.0 * std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / gamma);
}

// Index i is an 8-bit device value and the entry is (i/255)^gamma, so entry 0 is 0 and entry 255
// is 1.
void FillLinear(std::array<double, 256>& table, double gamma) {
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = std::pow(i / 255.0, gamma);
}

}  // namespace

// Each sRGB-to-D50 colorant is rounded to 16.16. The gamma 2.2 x 65536 = 144179.2 is truncated to
// 144179.
RgbDescriptor RgbDescriptor::Default() {
  static constexpr double kSrgbD50[9] = {0.43607, 0.38515, 0.14307, 0.22249, 0.71687,
                                         0.06061, 0.01392, 0.09708, 0.71410};
  RgbDescriptor d;
  for (size_t i = 0; i < 9; ++i)
    d.matrix[i] = static_cast<int32_t>(std::lround(kSrgbD50[i] * 65536.0));
  d.gamma = static_cast<int32_t>(144179.2);
  return d;
}

// Primaries arrive in units of 1/10000 and are rounded half up to 16.16: 4361 gives (4361 x 65536
// + 5000) / 10000 = 28580. The gamma is in tenths and comes from altGamma when altFlag is nonzero,
// otherwise from kind; 22 tenths gives 144179.
RgbDescriptor RgbDescriptor::FromRecord(const ColorSpaceRecord& record) {
  if (!record.IsSet()) return Default();
  RgbDescriptor d;
  for (size_t i = 0; i < 9; ++i) {
    d.matrix[i] =
        static_cast<int32_t>((static_cast<int64_t>(record.primaries[i]) * 65536 + 5000) / 10000);
  }
  const int32_t tenths = record.altFlag != 0 ? record.altGamma : record.kind;
  d.gamma = static_cast<int32_t>(static_cast<int64_t>(tenths) * 65536 / 10);
  return d;
}

std::array<double, 9> RgbDescriptor::Matrix() const {
  std::array<double, 9> m{};
  for (size_t i = 0; i < 9; ++i) m[i] = matrix[i] / 65536.0;
  return m;
}

// Inverse of Matrix(); out is all zeros when the matrix is singular.
bool RgbDescriptor::InverseMatrix(std::array<double, 9>& out) const {
  bool ok = false;
  out = Invert(Matrix(), ok);
  return ok;
}

// Rows stop at 9 and columns at 8, so CMY can appear only as a source.
bool EncodingPairAllowed(int src, int dst) {
  if (src < 0 || src >= kEncodingCount || dst < 0 || dst >= 9) return false;
  return kCompatibility[src][dst];
}

bool EncodingIsDeviceRelative(int e) {
  return e == kEncDeviceRgb || e == kEncLinearRgb || e == kEncLumaDiff || e == kEncGray ||
         e == kEncHsv || e == kEncCmy;
}

int32_t PixelConverter::Create(int srcEncoding, int dstEncoding, const RgbDescriptor* srcDesc,
                               const RgbDescriptor* dstDesc) {
  // Cleared first so that any early error return leaves Ready() false, even after an earlier
  // successful Create.
  ready_ = false;
  if (!EncodingPairAllowed(srcEncoding, dstEncoding)) return kErrConverterEncoding;
  if ((EncodingIsDeviceRelative(srcEncoding) && srcDesc == nullptr) ||
      (EncodingIsDeviceRelative(dstEncoding) && dstDesc == nullptr)) {
    return kErrConverterDescriptor;
  }
  src_ = srcEncoding;
  dst_ = dstEncoding;
  // The reference matrix, its inverse and its table are built on every call because
  // kEncReferenceRgb reads them whatever descriptors are given.
  const RgbDescriptor ref = RgbDescriptor::Default();
  bool ok = false;
  refM_ = ref.Matrix();
  refInv_ = Invert(refM_, ok);
  FillLinear(refLinear_, ref.Gamma());
  if (srcDesc != nullptr) {
    srcM_ = srcDesc->Matrix();
    // A gamma at or below 0.1 falls back to 2.2, so the power table stays finite.
    const double g = srcDesc->Gamma() > 0.1 ? srcDesc->Gamma() : 2.2;
    FillLinear(srcLinear_, g);
  }
  if (dstDesc != nullptr) {
    bool inv = false;
    // Only the destination side needs an inverse matrix; a singular one fails Create with the
    // descriptor error.
    dstInv_ = Invert(dstDesc->Matrix(), inv);
    if (!inv) return kErrConverterDescriptor;
    dstGamma_ = dstDesc->Gamma() > 0.1 ? dstDesc->Gamma() : 2.2;
  }
  ready_ = true;
  return kOk;
}

// Reference RGB, Lab, XYZ and LCh need no descriptor and return directly. The other encodings are
// first turned into device RGB in dev, then linearised and multiplied by the source matrix.
void PixelConverter::ToXyz(const uint8_t in[3], double xyz[3]) const {
  double rgb[3];
  switch (src_) {
    case kEncReferenceRgb:
      for (int c = 0; c < 3; ++c) rgb[c] = refLinear_[in[c]];
      MulMat(refM_, rgb, xyz);
      return;
    case kEncLab: {
      // L is stored as L x 2.55 and a, b are offset by 128, so byte 255 means L = 100 and byte 128
      // means zero a or b.
      const double fy = (in[0] / 2.55 + 16.0) / 116.0;
      const double fx = fy + (in[1] - 128.0) / 500.0;
      const double fz = fy - (in[2] - 128.0) / 200.0;
      xyz[0] = kD50[0] * LabFInv(fx);
      xyz[1] = kD50[1] * LabFInv(fy);
      xyz[2] = kD50[2] * LabFInv(fz);
      return;
    }
    case kEncXyz:
      for (int c = 0; c < 3; ++c) xyz[c] = in[c] / 255.0;
      return;
    case kEncLch: {
      // The hue byte covers a full turn in 256 steps; the chroma byte is split into a and b by
      // cosine and sine.
      const double h = in[2] * 2.0 * std::numbers::pi / 256.0;
      const double fy = (in[0] / 2.55 + 16.0) / 116.0;
      const double fx = fy + in[1] * std::cos(h) / 500.0;
      const double fz = fy - in[1] * std::sin(h) / 200.0;
      xyz[0] = kD50[0] * LabFInv(fx);
      xyz[1] = kD50[1] * LabFInv(fy);
      xyz[2] = kD50[2] * LabFInv(fz);
      return;
    }
    default: break;
  }
  // Device-relative encodings: first back to device RGB values.
  double dev[3] = {static_cast<double>(in[0]), static_cast<double>(in[1]),
                   static_cast<double>(in[2])};
  // Device RGB takes the default branch with dev left as the input bytes. Linear RGB skips the
  // gamma table and goes straight through the matrix.
  switch (src_) {
    case kEncLinearRgb:
      for (int c = 0; c < 3; ++c) rgb[c] = in[c] / 255.0;
      MulMat(srcM_, rgb, xyz);
      return;
    case kEncLumaDiff: {
      const double y = in[0];
      const double bd = (in[1] - 128.0) * 2.0;
      const double rd = (in[2] - 128.0) * 2.0;
      dev[0] = y + rd;
      dev[2] = y + bd;
      // Inverts the luma weights 38, 76, 14, which sum to 128. With y 100 and both difference
      // bytes 128, red and blue are 100 and green is (12800 - 3800 - 1400) / 76 = 100.
      dev[1] = (128.0 * y - 38.0 * dev[0] - 14.0 * dev[2]) / 76.0;
      break;
    }
    case kEncGray: dev[1] = dev[2] = dev[0]; break;
    case kEncHsv: {
      // Multiplying the hue byte by 6/256 gives the sextant and the fraction: byte 64 gives h 1.5,
      // sextant 1, fraction 0.5.
      const double h = in[0] * 6.0 / 256.0;
      const double s = in[1] / 255.0;
      const double v = in[2];
      const int i = static_cast<int>(h) % 6;
      const double f = h - std::floor(h);
      const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
      const double tab[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
      for (int c = 0; c < 3; ++c) dev[c] = tab[i][c];
      break;
    }
    case kEncCmy:
      for (int c = 0; c < 3; ++c) dev[c] = 255.0 - in[c];
      break;
    default: break;
  }
  // The table is indexed by whole bytes, so fractional device values from the luma-difference and
  // HSV paths are interpolated between neighbouring entries. At 255 both ends are the last entry.
  for (int c = 0; c < 3; ++c) {
    const double v = std::clamp(dev[c], 0.0, 255.0);
    const double lo = srcLinear_[static_cast<size_t>(std::floor(v))];
    const double hi = srcLinear_[static_cast<size_t>(std::min(255.0, std::floor(v) + 1))];
    rgb[c] = lo + (hi - lo) * (v - std::floor(v));
  }
  MulMat(srcM_, rgb, xyz);
}

void PixelConverter::FromXyz(const double xyz[3], double out[3]) const {
  double rgb[3];
  switch (dst_) {
    case kEncReferenceRgb:
      MulMat(refInv_, xyz, rgb);
      for (int c = 0; c < 3; ++c) out[c] = Encode(rgb[c], 2.2);
      return;
    case kEncLab:
    case kEncLch: {
      const double fx = LabF(xyz[0] / kD50[0]);
      const double fy = LabF(xyz[1] / kD50[1]);
      const double fz = LabF(xyz[2] / kD50[2]);
      const double l = 116.0 * fy - 16.0;
      const double a = 500.0 * (fx - fy);
      const double b = 200.0 * (fy - fz);
      out[0] = l * 2.55;
      if (dst_ == kEncLab) {
        out[1] = a + 128.0;
        out[2] = b + 128.0;
      } else {
        out[1] = std::sqrt(a * a + b * b);
        double h = std::atan2(b, a);
        if (h < 0) h += 2.0 * std::numbers::pi;
        // The hue angle is moved into 0..2 pi and rescaled to 0..256; fmod folds an exact 256 back
        // to 0.
        out[2] = std::fmod(h * 256.0 / (2.0 * std::numbers::pi), 256.0);
      }
      return;
    }
    case kEncXyz:
      for (int c = 0; c < 3; ++c) out[c] = xyz[c] * 255.0;
      return;
    default: break;
  }
  // Every remaining destination first becomes linear RGB through the inverse destination matrix.
  MulMat(dstInv_, xyz, rgb);
  if (dst_ == kEncLinearRgb) {
    for (int c = 0; c < 3; ++c) out[c] = std::clamp(rgb[c], 0.0, 1.0) * 255.0;
    return;
  }
  double dev[3];
  // Gamma-encoded device values. Luma difference, gray and HSV are derived from them; device RGB
  // uses them unchanged.
  for (int c = 0; c < 3; ++c) dev[c] = Encode(rgb[c], dstGamma_);
  switch (dst_) {
    case kEncLumaDiff: {
      // Uses the same 38/76/14 weights as the decoder, with the differences halved and offset by
      // 128 so they fit in a byte.
      const double y = (38.0 * dev[0] + 76.0 * dev[1] + 14.0 * dev[2]) / 128.0;
      out[0] = y;
      out[1] = (dev[2] - y) / 2.0 + 128.0;
      out[2] = (dev[0] - y) / 2.0 + 128.0;
      return;
    }
    case kEncGray: {
      const double y = (38.0 * dev[0] + 76.0 * dev[1] + 14.0 * dev[2]) / 128.0;
      out[0] = out[1] = out[2] = y;
      return;
    }
    case kEncHsv: {
      const double mx = std::max({dev[0], dev[1], dev[2]});
      const double mn = std::min({dev[0], dev[1], dev[2]});
      const double d = mx - mn;
      double h = 0.0;
      if (d > 0) {
        // Hue is chosen by which channel is largest; the red sextant is kept in 0..6 by adding 6
        // before fmod.
        if (mx == dev[0])
          h = std::fmod((dev[1] - dev[2]) / d + 6.0, 6.0);
        else if (mx == dev[1])
          h = (dev[2] - dev[0]) / d + 2.0;
        else
          h = (dev[0] - dev[1]) / d + 4.0;
      }
      out[0] = std::fmod(h * 256.0 / 6.0, 256.0);
      out[1] = mx > 0 ? d / mx * 255.0 : 0.0;
      out[2] = mx;
      return;
    }
    default:
      for (int c = 0; c < 3; ++c) out[c] = dev[c];
      return;
  }
}

// ToXyz reads each triplet in full before its output bytes are written, which is why in and out
// may alias. Values are rounded to nearest and clamped to 0..255.
void PixelConverter::Convert(const uint8_t* in, uint8_t* out, int count) const {
  for (int i = 0; i < count; ++i, in += 3, out += 3) {
    double xyz[3];
    double v[3];
    ToXyz(in, xyz);
    FromXyz(xyz, v);
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<uint8_t>(std::clamp(std::lround(v[c]), 0L, 255L));
  }
}

// Scaling by 257 maps the 8-bit range exactly onto 0..65535 (255 x 257 = 65535) and keeps the
// fraction that the 8-bit path rounds away.
void PixelConverter::ConvertPixel16(const uint8_t in[3], uint16_t out[3]) const {
  double xyz[3];
  double v[3];
  ToXyz(in, xyz);
  FromXyz(xyz, v);
  for (int c = 0; c < 3; ++c) {
    out[c] = static_cast<uint16_t>(std::clamp(std::lround(v[c] * 257.0), 0L, 65535L));
  }
}

}  // namespace qen
