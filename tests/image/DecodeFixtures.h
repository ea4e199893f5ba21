// Small photographs made by the tests: baseline JPEGs written with libjpeg,
// optionally with an ICC profile split over APP2 markers, and the ICC
// profiles they embed (tests/support/IccProfiles.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/image/LoaderTestImages.h"
#include "tests/support/IccProfiles.h"

namespace imagetest {

using PixelFn = std::function<void(int x, int y, uint8_t rgb[3])>;

inline void Gradient(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(x * 7);
  rgb[1] = static_cast<uint8_t>(y * 5);
  rgb[2] = static_cast<uint8_t>((x + y) * 3);
}

// Writes a 3-component JPEG; icc, when not empty, goes into APP2 markers.
inline bool WriteJpeg(const std::string& path, int width, int height, int quality = 92,
                      const PixelFn& pixel = Gradient, const std::vector<uint8_t>& icc = {}) {
  loadertest::JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.quality = quality;
  recipe.samples = [&pixel](int x, int y, int c) {
    uint8_t rgb[3];
    pixel(x, y, rgb);
    return static_cast<int>(rgb[c]);
  };
  constexpr size_t kChunk = 65519;
  const size_t count = (icc.size() + kChunk - 1) / kChunk;
  for (size_t i = 0; i < count; ++i) {
    const size_t n = std::min(kChunk, icc.size() - i * kChunk);
    std::string marker("ICC_PROFILE", 12);
    marker.push_back(static_cast<char>(i + 1));
    marker.push_back(static_cast<char>(count));
    marker.append(reinterpret_cast<const char*>(icc.data() + i * kChunk), n);
    recipe.markers.emplace_back(JPEG_APP0 + 2, std::move(marker));
  }
  return loadertest::WriteJpeg(path, recipe);
}

// Profiles from the shared ICC helper; sRGB carries its usual description.
using testsupport::icc::GrayProfile;
using testsupport::icc::WideGamutProfile;

inline std::vector<uint8_t> SRGBProfile() {
  return testsupport::icc::SRGBProfile("sRGB IEC61966-2.1");
}

}  // namespace imagetest
