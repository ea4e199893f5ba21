/*
 * Holds image dimensions, sample format and an optional EXIF document. Copying clones that
 * document; byte sizes are derived from the numbers.
 */
#include "engine/image/TImageInfo.h"

namespace CI {

TImageInfo::TImageInfo(int32_t w, int32_t h, int32_t bits, int32_t ch, int32_t lay)
    : width(w), height(h), bitsPerChannel(bits), channels(ch), layout(lay) {}

TImageInfo::TImageInfo(const TImageInfo& other)
    : width(other.width),
      height(other.height),
      bitsPerChannel(other.bitsPerChannel),
      channels(other.channels),
      layout(other.layout),
      exif(other.exif ? std::make_unique<JsonParameter>(*other.exif) : nullptr) {}

TImageInfo& TImageInfo::operator=(const TImageInfo& other) {
  if (this == &other) return *this;
  width = other.width;
  height = other.height;
  bitsPerChannel = other.bitsPerChannel;
  channels = other.channels;
  layout = other.layout;
  exif = other.exif ? std::make_unique<JsonParameter>(*other.exif) : nullptr;
  return *this;
}

TImageInfo::~TImageInfo() = default;

uint32_t TImageInfo::BytesPerPixel() const {
  if (channels <= 0 || bitsPerChannel <= 0) return 0;
  // Four 16-bit channels give 4 * 16 / 8 = 8 bytes; four 8-bit channels give 4.
  return static_cast<uint32_t>(channels) * static_cast<uint32_t>(bitsPerChannel) / 8u;
}

uint64_t TImageInfo::RowBytes() const {
  if (width <= 0) return 0;
  return static_cast<uint64_t>(width) * BytesPerPixel();
}

uint64_t TImageInfo::ImageBytes() const {
  if (height <= 0) return 0;
  return RowBytes() * static_cast<uint64_t>(height);
}

TImageInfo TImageInfo::CopyWithoutExif() const {
  return TImageInfo(width, height, bitsPerChannel, channels, layout);
}

}  // namespace CI
