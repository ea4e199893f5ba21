// Loader for JPEG files on libjpeg: DCT-domain scaling for the coarse part of
// the reduction, row-band resampling for the rest, saved APP markers for the
// EXIF document and the embedded ICC profile, and an error exit that ends
// the current operation with failure instead of the process.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/image/BandImageLoader.h"
#include "engine/image/LoaderBandDecoder.h"
#include "platform/files/OwnedFile.h"

class JpegLoader : public BandImageLoader {
 public:
  JpegLoader();
  ~JpegLoader() override;

  bool Open(const std::string& path) override;
  void Close() override;
  bool Validate() override;
  bool GetProfile(std::unique_ptr<CI::CImageData>& profile) override;
  bool GetSize(int32_t& width, int32_t& height) override;
  bool GetInfo(bool withExif, std::unique_ptr<CI::TImageInfo>& info) override;
  bool IsOpen() const override;
  std::unique_ptr<ColorTransformer> CreateColorTransformer() override;

  // Reassembles an ICC profile split over APP2 "ICC_PROFILE" markers, in
  // sequence-number order. Empty when there is none or the chunks are
  // inconsistent (differing counts, a number out of range, repeated or
  // missing, or no payload at all).
  static std::vector<uint8_t> ReadJpegIccProfile(const jpeg_decompress_struct& cinfo);

  // The libjpeg DCT scale denominator for a reduction factor: the largest of
  // 16, 8, 4, 2, 1 not above floor(factor). libjpeg itself stops at 1/8.
  static int ScaleDenominator(double factor);

  // libjpeg's error manager with the jump target of the running operation.
  struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg sees only this part
    std::jmp_buf jump;
  };

 protected:
  bool PrepareDecode() override;
  int32_t OutputBytesPerPixel() const override { return 4; }
  bool Decode(LoaderPixelSink& sink, int32_t outWidth, int32_t outHeight, double factor) override;

 private:
  enum class State {
    kClosed,
    kHeader,    // header read, markers saved
    kDecoding,  // decompression started; markers still valid
    kBroken,    // an operation failed; the header must be read again
  };
  class RowReader;

  // Each of these wraps libjpeg calls behind the jump target; they hold no
  // objects with destructors so that the jump skips nothing.
  bool CreateAndReadHeader();
  bool RestartAtHeader();
  bool StartDecompress(int denominator);
  bool ReadScanlines(uint8_t* destination, int32_t count, size_t rowBytes);
  bool EnsureHeader();

  ErrorManager error_{};
  jpeg_decompress_struct cinfo_{};
  bool created_ = false;
  platform::OwnedFile file_;  // closed by Close, after libjpeg lets go of it
  State state_ = State::kClosed;
  std::vector<JSAMPROW> rowPointers_;
  LoaderBandDecoder bands_;
};
