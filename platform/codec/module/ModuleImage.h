// Inside the codec module: one image opened through the codec library (BMP
// and ICO through their own decoder, see PixbufDecoder.h), the work behind
// platform::CodecImage. The file is read lazily and streamed; only the
// requested output is held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ModuleImage {
 public:
  // Colour model of the source pixels.
  enum class Model { kRGB, kRGBA, kCMYK, kGray };

  // Opens the file (UTF-8 path) and reads its header; null when the codec
  // library cannot load it.
  static std::unique_ptr<ModuleImage> Open(const std::string& path);
  ~ModuleImage();
  ModuleImage(const ModuleImage&) = delete;
  ModuleImage& operator=(const ModuleImage&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  Model SourceModel() const;
  // Bits of one sample as the file stores it (8, 16 or 32).
  int32_t BitsPerSample() const;
  // The embedded ICC profile; false when there is none.
  bool IccProfile(std::vector<uint8_t>& bytes) const;
  // The EXIF ColorSpace tag; false when absent.
  bool ExifColorSpace(uint16_t& value) const;
  // Resolution in pixels per inch; false when the file states none.
  bool Resolution(double& xDpi, double& yDpi) const;

  // The pixels of the rectangle (left, top, width x height) scaled to
  // outWidth x outHeight with a cubic kernel when smaller, as packed 8-bit
  // RGBA rows written to `pixels`, which holds exactly `size` bytes
  // (outWidth * outHeight * 4). False when decoding fails.
  bool ReadRGBA(int32_t left, int32_t top, int32_t width, int32_t height, int32_t outWidth,
                int32_t outHeight, uint8_t* pixels, size_t size) const;

 private:
  struct Impl;
  explicit ModuleImage(std::unique_ptr<Impl> impl);
  bool IsPixbuf() const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
