// Converts R, G, B samples drawn in sRGB into Adobe RGB (1998) numbers, for
// the printing drawer of a gray or toned page that goes to an Adobe RGB
// raster. Little CMS between the standard sRGB and Adobe RGB (1998)
// profiles, relative colorimetric without black-point compensation (both are
// matrix-shaper profiles, and sRGB lies inside Adobe RGB: every intent gives
// the same numbers). 8 or 16 bits per sample, the page's depth.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ColorTransformer;

class SRGBToAdobeRGB {
 public:
  // Null, with the error detail code raised, when a standard profile is
  // missing or the transform cannot be built.
  static std::unique_ptr<SRGBToAdobeRGB> Create(int32_t bitsPerSample);
  ~SRGBToAdobeRGB();
  SRGBToAdobeRGB(const SRGBToAdobeRGB&) = delete;
  SRGBToAdobeRGB& operator=(const SRGBToAdobeRGB&) = delete;

  int32_t Bits() const { return bits_; }
  // In place, width x height packed pixels of three samples at Bits() (rows
  // are converted in parallel bands). False when out of memory or the
  // transform fails; the samples are then unchanged.
  bool Convert(uint8_t* rgb, int32_t width, int32_t height);
  bool Convert(uint16_t* rgb, int32_t width, int32_t height);

 private:
  SRGBToAdobeRGB(std::unique_ptr<ColorTransformer> transformer, int32_t bits);
  bool ConvertBytes(uint8_t* bytes, int32_t width, int32_t height);

  std::unique_ptr<ColorTransformer> transformer_;
  int32_t bits_;
  std::vector<uint8_t> converted_;
};
