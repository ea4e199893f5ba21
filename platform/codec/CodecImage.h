// One image opened through the system codec library (BMP and ICO through
// their own decoder, see module/PixbufDecoder.h): size, colour model,
// embedded profile, EXIF colour space, resolution, and its pixels as 8-bit
// RGBA, optionally cropped and scaled with a cubic kernel. The file is read
// lazily and streamed; only the requested output is held in memory. The
// work is done in the codec module, opened on the first Open (CodecModule.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class CodecImage {
 public:
  // Colour model of the source pixels.
  enum class Model { kRGB, kRGBA, kCMYK, kGray };

  // Opens the file (UTF-8 path) and reads its header; null when the codec
  // library cannot load it.
  static std::unique_ptr<CodecImage> Open(const std::string& path);
  ~CodecImage();
  CodecImage(const CodecImage&) = delete;
  CodecImage& operator=(const CodecImage&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  Model SourceModel() const;
  // Bits of one sample as the file stores it (8, 16 or 32).
  int32_t BitsPerSample() const;
  // The embedded ICC profile; false when there is none.
  bool IccProfile(std::vector<uint8_t>& bytes) const;
  // The EXIF ColorSpace tag (1 sRGB, 2 Adobe RGB, 65535 uncalibrated);
  // false when absent.
  bool ExifColorSpace(uint16_t& value) const;
  // Horizontal and vertical resolution in pixels per inch; false when the
  // file states none.
  bool Resolution(double& xDpi, double& yDpi) const;

  // The pixels of the rectangle (left, top, width x height) scaled to
  // outWidth x outHeight with a cubic kernel when smaller, as packed 8-bit
  // RGBA rows. False when decoding fails (including truncated data).
  bool ReadRGBA(int32_t left, int32_t top, int32_t width, int32_t height, int32_t outWidth,
                int32_t outHeight, std::vector<uint8_t>& pixels) const;

 private:
  struct Impl;
  explicit CodecImage(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
