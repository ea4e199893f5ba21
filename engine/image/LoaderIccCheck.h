// Whether an embedded ICC profile can describe a source's pixels: its
// header's data colour space must match the pixel type (a gray profile for
// gray pixels, a CMYK profile for CMYK pixels, an RGB profile for RGB).
// Files carrying a profile of another space are decoded without it.
#pragma once

#include <cstddef>
#include <cstdint>

bool IccProfileFitsPixelType(const uint8_t* profile, std::size_t length, int pixelType);
