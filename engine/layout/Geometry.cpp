#include "engine/layout/Geometry.h"

#include <cstring>

namespace CVPI {

TextureBox::TextureBox(const TextureBox& other) { *this = other; }

TextureBox& TextureBox::operator=(const TextureBox& other) {
  if (this == &other) return *this;
  reserved0 = other.reserved0;
  index = other.index;
  textureRect = other.textureRect;
  textureCoords = other.textureCoords;
  rotation = other.rotation;
  sourceRect = other.sourceRect;
  cachePath = other.cachePath;
  reserved1 = other.reserved1;
  pixels.reset();
  pixelBytes = 0;
  if (other.HasPixels()) {
    pixels.reset(new uint8_t[other.pixelBytes]);
    std::memcpy(pixels.get(), other.pixels.get(), other.pixelBytes);
    pixelBytes = other.pixelBytes;
  }
  return *this;
}

}  // namespace CVPI
