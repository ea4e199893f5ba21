// Small photographs made by the tests: baseline JPEGs written with libjpeg,
// optionally with an ICC profile split over APP2 markers, and ICC profiles
// made with Little CMS.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/image/LoaderTestImages.h"

namespace imagetest {

using PixelFn = std::function<void(int x, int y, uint8_t rgb[3])>;

inline void Gradient(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(x * 7);
  rgb[1] = static_cast<uint8_t>(y * 5);
  rgb[2] = static_cast<uint8_t>((x + y) * 3);
}

// Writes a 3-component JPEG; icc, when not empty, goes into APP2 markers.
inline bool WriteJpeg(const std::string& path, int width, int height, int quality = 92,
                      const PixelFn& pixel = Gradient,
                      const std::vector<uint8_t>& icc = {}) {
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

inline std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

inline void SetDescription(cmsHPROFILE profile, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

// A wide-gamut RGB profile with its own description (not sRGB).
inline std::vector<uint8_t> WideGamutProfile(const char* description = "Test Wide RGB") {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0},
                                     {0.0366, 0.0001, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  if (p != nullptr) SetDescription(p, description);
  return SaveProfile(p);
}

// A gray profile, which cannot describe RGB pixels.
inline std::vector<uint8_t> GrayProfile() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  return SaveProfile(p);
}

inline std::vector<uint8_t> SRGBProfile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  if (p != nullptr) SetDescription(p, "sRGB IEC61966-2.1");
  return SaveProfile(p);
}

}  // namespace imagetest
