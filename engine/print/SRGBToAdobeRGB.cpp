/*
 * Builds one Little CMS transform from sRGB to Adobe RGB (1998) at a fixed depth and applies it in
 * place to packed RGB buffers. Create loads both standard profiles and configures the transformer.
 * Convert checks that the buffer type matches the depth, and ConvertBytes transforms into a
 * reusable scratch buffer before copying back, so a failure leaves the caller's samples as they
 * were.
 */
#include "engine/print/SRGBToAdobeRGB.h"

#include <cstring>
#include <new>

#include "engine/color/ColorSettings.h"
#include "engine/color/ICMProfile.h"
#include "engine/color/LittleCMSColorTransformer.h"
#include "engine/core/ErrorDetail.h"

std::unique_ptr<SRGBToAdobeRGB> SRGBToAdobeRGB::Create(int32_t bits) {
  const ICMProfile profiles;
  ProfileBytes srgb, adobe;
  if (!profiles.LoadStandardProfile(kStandardProfileSRGB, srgb) ||
      !profiles.LoadStandardProfile(kStandardProfileAdobeRGB, adobe)) {
    RaiseErrorDetail(ErrorCode::kProfileMissing,
                     "the printer takes Adobe RGB raster, and the sRGB or Adobe RGB (1998) "
                     "profile is not installed or generated");
    return nullptr;
  }
  auto transformer = std::make_unique<LittleCMSColorTransformer>();
  // Depths other than 8 and 16 are refused here with the transform error, before any transformer
  // setup is tried.
  if ((bits != 8 && bits != 16) || !transformer->SetBitDepths(bits, bits) ||
      !transformer->SetPixelTypes(PixelType::kRGB, PixelType::kRGB) ||
      !transformer->SetProfiles(srgb.data(), srgb.size(), adobe.data(), adobe.size(),
                                RenderingIntent::kRelativeColorimetric, false) ||
      !transformer->HasTransform()) {
    RaiseErrorDetail(ErrorCode::kColorMatching,
                     "no sRGB to Adobe RGB (1998) transform for the raster at " +
                         std::to_string(bits) + " bits");
    return nullptr;
  }
  return std::unique_ptr<SRGBToAdobeRGB>(new SRGBToAdobeRGB(std::move(transformer), bits));
}

SRGBToAdobeRGB::SRGBToAdobeRGB(std::unique_ptr<ColorTransformer> transformer, int32_t bits)
    : transformer_(std::move(transformer)), bits_(bits) {}

SRGBToAdobeRGB::~SRGBToAdobeRGB() = default;

bool SRGBToAdobeRGB::Convert(uint8_t* rgb, int32_t width, int32_t height) {
  return bits_ == 8 && ConvertBytes(rgb, width, height);
}

bool SRGBToAdobeRGB::Convert(uint16_t* rgb, int32_t width, int32_t height) {
  return bits_ == 16 && ConvertBytes(reinterpret_cast<uint8_t*>(rgb), width, height);
}

bool SRGBToAdobeRGB::ConvertBytes(uint8_t* bytes, int32_t width, int32_t height) {
  // An image with a zero side succeeds with nothing to do; a negative side fails.
  if (width <= 0 || height <= 0) return width == 0 || height == 0;
  // Three samples per pixel at 1 or 2 bytes each: 100 x 10 pixels at 16 bits give 100 x 10 x 3 x 2
  // = 6000 bytes.
  const size_t size =
      static_cast<size_t>(width) * static_cast<size_t>(height) * 3 * static_cast<size_t>(bits_ / 8);
  try {
    converted_.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!transformer_->Transform(bytes, size, width, height, converted_.data())) return false;
  std::memcpy(bytes, converted_.data(), size);
  return true;
}
