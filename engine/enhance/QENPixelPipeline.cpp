/*
 * Converts rows between RGB pixel formats and depths while applying a correction. Build bakes the
 * work into tables: per-channel tone curves from input samples to 12-bit tone, source gamma to
 * 16-bit linear, a source-to-target 3 × 3 matrix in 16.16 fixed point, and linear to target
 * encoding at the output depth. It then lists the stages to run. Apply passes each row through
 * those stages: ToneIn fills a three-sample-per-pixel 12-bit buffer, Vivid optionally adjusts it
 * in place, and ConvertOut encodes it and copies alpha from the source row. Build must succeed
 * before Apply, and the shared buffer holds one row at a time.
 */
#include "engine/enhance/QENPixelPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/enhance/QENCurves.h"

namespace qen {

namespace {

// Tone range between the tone curves and the linear table: 0..4095.
constexpr int kToneMax = 4095;

template <typename T>
T LoadSample(const uint8_t* p) {
  // memcpy reads a sample at any byte offset.
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace

void PixelPipeline::Release() {
  ready_ = false;
  stages_.clear();
  // Swapping with empty vectors releases their storage, which clear would keep.
  for (auto& t : tone_) std::vector<uint16_t>().swap(t);
  std::vector<uint16_t>().swap(toLinear_);
  std::vector<uint16_t>().swap(fromLinear_);
  std::vector<uint16_t>().swap(buffer_);
}

int32_t PixelPipeline::Build(const PipelineSetup& setup, const CorrectionAmounts& a) {
  // Releasing first leaves ready_ false if any check below fails.
  Release();
  if (setup.width <= 0 || !IsRgbFormat(setup.inFormat) || !IsRgbFormat(setup.outFormat))
    return kErrBadArgument;
  if ((setup.inBits != 8 && setup.inBits != 16) || (setup.outBits != 8 && setup.outBits != 16)) {
    return kErrBadArgument;
  }
  setup_ = setup;
  std::array<double, 9> targetInv{};
  if (!setup.target.InverseMatrix(targetInv)) return kErrConverterDescriptor;
  try {
    // Tone curves on the input samples.
    const CurveChain chain(a, setup.balanceGain, setup.castGain);
    curveFlags_ = chain.GroupFlags();
    const int inLevels = setup.inBits == 16 ? 65536 : 256;
    // 16-bit samples are divided by 257 so the curves still see 0..255, and 65535 maps to 255.
    const double inScale = setup.inBits == 16 ? 257.0 : 1.0;
    for (int c = 0; c < 3; ++c) {
      tone_[c].resize(static_cast<size_t>(inLevels));
      uint16_t prev = 0;
      for (int v = 0; v < inLevels; ++v) {
        // Curve output is rescaled from 0..255 to 0..4095: 128 becomes 128 × 4095 / 255 ≈ 2055.5,
        // which rounds to 2056.
        const double out = chain.Evaluate(c, v / inScale) * kToneMax / 255.0;
        // Never let a curve reverse the tones.
        const uint16_t q = std::max(
            prev, static_cast<uint16_t>(Clamp(static_cast<int>(std::lround(out)), 0, kToneMax)));
        tone_[c][static_cast<size_t>(v)] = q;
        prev = q;
      }
    }
    // Source gamma to linear.
    const double gIn = setup.source.Gamma() > 0.1 ? setup.source.Gamma() : 2.2;
    toLinear_.resize(kToneMax + 1);
    for (int v = 0; v <= kToneMax; ++v) {
      // Tone 2048 with gamma 2.2 maps to about 0.2178 × 65535 ≈ 14271 in linear.
      toLinear_[static_cast<size_t>(v)] = static_cast<uint16_t>(
          std::lround(std::pow(v / static_cast<double>(kToneMax), gIn) * 65535.0));
    }
    // Linear to the working space's encoding at the output depth.
    const double gOut = setup.target.Gamma() > 0.1 ? setup.target.Gamma() : 2.2;
    const double outMax = setup.outBits == 16 ? 65535.0 : 255.0;
    fromLinear_.resize(65536);
    for (int v = 0; v < 65536; ++v) {
      fromLinear_[static_cast<size_t>(v)] =
          static_cast<uint16_t>(std::lround(std::pow(v / 65535.0, 1.0 / gOut) * outMax));
    }
    // Source linear -> XYZ -> target linear.
    const auto s = setup.source.Matrix();
    identityMatrix_ = true;
    for (size_t r = 0; r < 3; ++r) {
      for (size_t c = 0; c < 3; ++c) {
        double v = 0;
        // Entry r, c of targetInv × source, scaled by 65536 below.
        for (size_t k = 0; k < 3; ++k) v += targetInv[r * 3 + k] * s[k * 3 + c];
        const int64_t q = std::llround(v * 65536.0);
        matrix_[r * 3 + c] = q;
        // identityMatrix_ stays true only if every entry rounds to exactly 1.0 or 0, which lets
        // ConvertOut skip the multiply.
        if (q != (r == c ? 65536 : 0)) identityMatrix_ = false;
      }
    }
    buffer_.assign(static_cast<size_t>(setup.width) * 3, 0);
  } catch (const std::bad_alloc&) {
    Release();
    return kErrConverterMemory;
  }
  vivid_ = a.vivid;
  lightness_ = a.regionLightness;
  stages_.push_back(Stage::kToneIn);
  const bool vivid =
      std::any_of(vivid_.begin(), vivid_.end(), [](int v) { return v != 0; }) ||
      std::any_of(lightness_.begin(), lightness_.end(), [](int v) { return v != 0; });
  // The vivid stage runs only when some vivid or region-lightness amount is nonzero.
  if (vivid) stages_.push_back(Stage::kVivid);
  stages_.push_back(Stage::kConvertOut);
  ready_ = true;
  return kOk;
}

template <typename In>
void PixelPipeline::ToneIn(const In* row) {
  const PixelFormat& f = kPixelFormats[static_cast<size_t>(setup_.inFormat)];
  // Samples index the tone tables directly, so 16-bit input uses the 65536-entry tables, and
  // f.bytes counts samples per pixel.
  const uint16_t* t0 = tone_[0].data();
  const uint16_t* t1 = tone_[1].data();
  const uint16_t* t2 = tone_[2].data();
  uint16_t* b = buffer_.data();
  const int n = setup_.width;
  for (int x = 0; x < n; ++x, row += f.bytes, b += 3) {
    b[0] = t0[row[f.red]];
    b[1] = t1[row[f.green]];
    b[2] = t2[row[f.blue]];
  }
}

void PixelPipeline::Vivid() {
  uint16_t* b = buffer_.data();
  const int n = setup_.width;
  for (int x = 0; x < n; ++x, b += 3) {
    const int r = b[0], g = b[1], bl = b[2];
    const int y = Luma(r, g, bl);
    const int mx = std::max({r, g, bl});
    const int mn = std::min({r, g, bl});
    // Membership of the pixel's colour region grows with its chroma (full at 64 levels).
    const int m = std::min(256, (mx - mn) / 4);
    // The region follows the largest channel, with ties going to red, then green.
    const size_t region = mx == r ? 0 : (mx == g ? 1 : 2);
    // Blends the global amount vivid_[0] with the region's own amount by membership m / 256. For
    // example, vivid_[0] = 32 with m = 0 gives gain 8192, so scale = 40960, which moves each
    // channel 1.25 × as far from luma.
    const int gain = vivid_[0] * (256 - m) + vivid_[region + 1] * m;  // amount x 256
    // Full membership (chroma of 1024 tone units or more) gives a shift of 16 tone units per
    // lightness step.
    const int shift = lightness_[region] * m / 16;                    // 12-bit units
    const int scale = 32768 + gain;                                   // 1.0 = 32768
    for (int c = 0; c < 3; ++c) {
      const int v = b[c];
      b[c] = static_cast<uint16_t>(Clamp(
          y + static_cast<int>((static_cast<int64_t>(v - y) * scale) >> 15) + shift, 0, kToneMax));
    }
  }
}

template <typename Out>
void PixelPipeline::ConvertOut(const void* srcRow, Out* row) {
  const PixelFormat& fi = kPixelFormats[static_cast<size_t>(setup_.inFormat)];
  const PixelFormat& fo = kPixelFormats[static_cast<size_t>(setup_.outFormat)];
  // For four-sample formats, alpha takes the index the RGB samples leave free, because indices
  // 0..3 sum to 6.
  const int inAlpha = fi.bytes == 4 ? 6 - fi.red - fi.green - fi.blue : -1;
  const int outAlpha = fo.bytes == 4 ? 6 - fo.red - fo.green - fo.blue : -1;
  const uint16_t* b = buffer_.data();
  const uint16_t* lin = toLinear_.data();
  const uint16_t* enc = fromLinear_.data();
  const auto& m = matrix_;
  const int n = setup_.width;
  const bool inWide = setup_.inBits == 16;
  const bool outWide = sizeof(Out) == 2;
  const Out opaque = static_cast<Out>(outWide ? 65535 : 255);
  for (int x = 0; x < n; ++x, b += 3, row += fo.bytes) {
    const int64_t r = lin[b[0]], g = lin[b[1]], bl = lin[b[2]];
    int64_t o[3];
    if (identityMatrix_) {
      o[0] = r;
      o[1] = g;
      o[2] = bl;
    } else {
      // 16.16 products, rounded by adding half before the shift.
      o[0] = (m[0] * r + m[1] * g + m[2] * bl + 32768) >> 16;
      o[1] = (m[3] * r + m[4] * g + m[5] * bl + 32768) >> 16;
      o[2] = (m[6] * r + m[7] * g + m[8] * bl + 32768) >> 16;
    }
    // Clamped because the matrix can push linear values below 0 or above 65535.
    row[fo.red] = static_cast<Out>(enc[std::clamp<int64_t>(o[0], 0, 65535)]);
    row[fo.green] = static_cast<Out>(enc[std::clamp<int64_t>(o[1], 0, 65535)]);
    row[fo.blue] = static_cast<Out>(enc[std::clamp<int64_t>(o[2], 0, 65535)]);
    if (outAlpha >= 0) {
      if (inAlpha < 0) {
        // Without input alpha, the output is fully opaque.
        row[outAlpha] = opaque;
      } else {
        // Alpha passes unchanged (rescaled only when the depth changes).
        uint32_t av;
        // From 16 to 8 bits the high byte is kept. From 8 to 16 bits the value is multiplied by
        // 257, so 255 becomes 65535.
        if (inWide) {
          av = LoadSample<uint16_t>(static_cast<const uint8_t*>(srcRow) +
                                    (static_cast<size_t>(x) * fi.bytes + inAlpha) * 2);
          if (!outWide) av >>= 8;
        } else {
          av = static_cast<const uint8_t*>(srcRow)[static_cast<size_t>(x) * fi.bytes + inAlpha];
          if (outWide) av *= 257;
        }
        row[outAlpha] = static_cast<Out>(av);
      }
    }
  }
}

bool PixelPipeline::Apply(const uint8_t* src, uint8_t* dst, int rows, int srcRowBytes,
                          int dstRowBytes) {
  if (!ready_ || src == nullptr || dst == nullptr || rows < 0) return false;
  const int inBytes =
      kPixelFormats[static_cast<size_t>(setup_.inFormat)].bytes * (setup_.inBits / 8);
  const int outBytes =
      kPixelFormats[static_cast<size_t>(setup_.outFormat)].bytes * (setup_.outBits / 8);
  // Each stride must hold width pixels at its own depth, and 64-bit arithmetic keeps the product
  // from overflowing.
  if (static_cast<int64_t>(srcRowBytes) < static_cast<int64_t>(setup_.width) * inBytes ||
      static_cast<int64_t>(dstRowBytes) < static_cast<int64_t>(setup_.width) * outBytes) {
    return false;
  }
  // Each row runs through all stages before the next one starts. With rows = 0, Apply succeeds and
  // writes nothing.
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<int64_t>(y) * srcRowBytes;
    uint8_t* d = dst + static_cast<int64_t>(y) * dstRowBytes;
    for (Stage stage : stages_) {
      switch (stage) {
        case Stage::kToneIn:
          if (setup_.inBits == 16) {
            // 16-bit rows may sit at any byte offset: go through an aligned copy.
            const size_t bytes = static_cast<size_t>(setup_.width) * inBytes;
            wide_.resize(bytes / 2);
            std::memcpy(wide_.data(), s, bytes);
            ToneIn(wide_.data());
          } else {
            ToneIn(s);
          }
          break;
        case Stage::kVivid: Vivid(); break;
        case Stage::kConvertOut:
          if (setup_.outBits == 16) {
            const size_t bytes = static_cast<size_t>(setup_.width) * outBytes;
            wideOut_.resize(bytes / 2);
            // ConvertOut still reads alpha from the unaligned source row s through LoadSample. The
            // output goes to the aligned wideOut_ first and is then copied to d.
            ConvertOut(s, wideOut_.data());
            std::memcpy(d, wideOut_.data(), bytes);
          } else {
            ConvertOut(s, d);
          }
          break;
      }
    }
  }
  return true;
}

}  // namespace qen
