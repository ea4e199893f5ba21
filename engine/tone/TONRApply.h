// Applies the monochrome settings of a parameter document to an 8-bit ARGB
// image and then the display gamma.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/JsonParameter.h"

namespace CI {
class ImageRep;
}

// An 8-bit ARGB image held in a caller-owned buffer.
struct TONRImageView {
  uint8_t* pixels = nullptr;
  std::size_t byteCount = 0;  // bytes available at pixels
  int32_t width = 0;          // the image's own size
  int32_t height = 0;
  bool hasInfo = true;  // false: the image carries no size (counts as 1 x 1)
};

// Gamma applied after the conversion so the result looks right on screen.
inline constexpr double kTONRDisplayGamma = 11.0 / 9.0;

// Converts the image in place with the settings in JKEY_TONR_VALUE. The size
// converted is JKEY_RAW_IMAGE_WIDTH x JKEY_RAW_IMAGE_HEIGHT when the document
// has those keys, else the image's own; it must fit in the buffer. Then maps
// every byte of the buffer through the gamma kTONRDisplayGamma. 0, or -1 with
// the image unchanged; raises no error detail code (the caller does).
int32_t ApplyTONR(const JsonParameter& document, const TONRImageView& image);

// The same on a decoded image, whose gamma step is its own ApplyGamma. An
// image that is not 8-bit, 4-channel ARGB fails.
int32_t ApplyTONR(const JsonParameter& document, CI::ImageRep& image);
