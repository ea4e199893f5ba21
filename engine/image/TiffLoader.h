// Loader for TIFF files on libtiff: strip images read scanline by scanline
// in row bands, 8 or 16 bits per sample, gray, RGB, RGBA and CMYK, with the
// embedded ICC profile and the first directory's EXIF tags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <tiffio.h>

#include "engine/image/BandImageLoader.h"
#include "engine/image/LoaderBandDecoder.h"

class TiffLoader : public BandImageLoader {
 public:
  // Source colour models (from photometric interpretation and samples).
  enum Model : int {
    kModelUnsupported = 0,
    kModelGray = 1,
    kModelRGB = 3,
    kModelRGBA = 4,
    kModelCMYK = 5,
    kModelYCbCr = 10,
  };

  TiffLoader();
  ~TiffLoader() override;

  bool Open(const std::string& path) override;
  void Close() override;
  bool Validate() override;
  bool GetProfile(std::unique_ptr<CI::CImageData>& profile) override;
  bool GetSize(int32_t& width, int32_t& height) override;
  bool GetInfo(bool withExif, std::unique_ptr<CI::TImageInfo>& info) override;
  bool IsOpen() const override;
  std::unique_ptr<ColorTransformer> CreateColorTransformer() override;

  // The model for a photometric interpretation and a sample count.
  static Model ModelFor(uint16_t photometric, uint16_t samplesPerPixel);
  Model SourceModel() const;

 protected:
  bool PrepareDecode() override;
  // 4 bytes per output pixel, or 8 when a 16-bit source is kept at 16 bits.
  int32_t OutputBytesPerPixel() const override;
  bool Decode(LoaderPixelSink& sink, int32_t outWidth, int32_t outHeight, double factor) override;

 private:
  class RowReader;
  bool ReadBitsPerSample(uint16_t& bits) const;

  TIFF* tiff_ = nullptr;
  uint32_t rowsConsumed_ = 0;
  LoaderBandDecoder bands_;
};
