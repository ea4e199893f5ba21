/*
 * Checks the four-character data colour space signature at byte 16 of an ICC header against a
 * PixelType. Buffers shorter than the 128-byte header, and unlisted pixel types, never match.
 */
#include "engine/image/LoaderIccCheck.h"

#include <cstring>

#include "engine/color/ColorTransformer.h"

namespace {
constexpr std::size_t kHeaderLength = 128;
constexpr std::size_t kColorSpaceOffset = 16;
}  // namespace

bool IccProfileFitsPixelType(const uint8_t* profile, std::size_t length, int pixelType) {
  if (profile == nullptr || length < kHeaderLength) return false;
  const char* space = reinterpret_cast<const char*>(profile + kColorSpaceOffset);
  switch (pixelType) {
    case PixelType::kGray: return std::memcmp(space, "GRAY", 4) == 0;
    case PixelType::kCMYK: return std::memcmp(space, "CMYK", 4) == 0;
    case PixelType::kRGB:
    case PixelType::kRGBA:
    case PixelType::kARGB:
    // All four RGB layouts share the signature padded with a space.
    case PixelType::kBGRA: return std::memcmp(space, "RGB ", 4) == 0;
    default: return false;
  }
}
