// Loader for every format the system codec library reads (PNG, BMP, GIF,
// WebP, ...). The codec converts the pixels to 8-bit RGBA and scales them
// with a cubic kernel; the loader adds validation, the profile choice and
// the reduced EXIF document (pixel size and resolution).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/image/IImageLoader.h"

namespace platform {
class CodecImage;
}

class OSDependImageLoader : public IImageLoader {
 public:
  OSDependImageLoader();
  ~OSDependImageLoader() override;

  bool Open(const std::string& path) override;
  void Close() override;
  bool Validate() override;
  bool GetProfile(std::unique_ptr<CI::CImageData>& profile) override;
  bool GetSize(int32_t& width, int32_t& height) override;
  bool GetInfo(bool withExif, std::unique_ptr<CI::TImageInfo>& info) override;
  bool DecodeToMemory(std::unique_ptr<CI::CImageData>& pixels) override;
  bool DecodeToRawFile(const std::string& path) override;
  bool IsOpen() const override;
  std::unique_ptr<ColorTransformer> CreateColorTransformer() override;

 private:
  std::unique_ptr<platform::CodecImage> image_;
};
