// Description of a pixel buffer: size, sample depth, channel count, channel
// order and the EXIF document of the photograph.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/JsonParameter.h"

namespace CI {

class TImageInfo {
 public:
  // Layout flag value for channel order RGBA; every other value means ARGB.
  static constexpr int32_t kLayoutRGBA = 1;
  static constexpr int32_t kLayoutARGB = 0;

  TImageInfo() = default;
  TImageInfo(int32_t width, int32_t height, int32_t bitsPerChannel = 8, int32_t channels = 4,
             int32_t layout = kLayoutARGB);
  // Copies the five numbers and deep-copies the EXIF document.
  TImageInfo(const TImageInfo& other);
  TImageInfo& operator=(const TImageInfo& other);
  TImageInfo(TImageInfo&&) noexcept = default;
  TImageInfo& operator=(TImageInfo&&) noexcept = default;
  virtual ~TImageInfo();

  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerChannel = 8;  // 8 or 16
  int32_t channels = 4;        // always 4 for decoded images
  int32_t layout = kLayoutARGB;
  std::unique_ptr<JsonParameter> exif;  // none when absent

  bool IsRGBA() const { return layout == kLayoutRGBA; }
  // channels x bits / 8
  uint32_t BytesPerPixel() const;
  // width x channels x bits / 8; 0 for a non-positive width
  uint64_t RowBytes() const;
  // RowBytes x height; 0 for a non-positive size
  uint64_t ImageBytes() const;
  // Copies the numbers only, without the EXIF document.
  TImageInfo CopyWithoutExif() const;
};

}  // namespace CI
