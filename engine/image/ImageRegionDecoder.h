// Serves rectangles of a photograph at full resolution. The photograph is
// decoded once, on first use, into a temporary raw file (RGBA) at the depth
// of that first request: a 16-bit request keeps a 16-bit source's samples,
// an 8-bit source stays 8-bit in the file and its rectangles are widened
// as they are read; every rectangle is read from that file, so only one
// rectangle is held in memory at a time. The temporary file is deleted
// with the decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/CImageData.h"
#include "engine/image/PixelOps.h"
#include "engine/image/TImageInfo.h"

class ColumnBandLayout;
class IImageLoader;

namespace CI {

class ImageRegionDecoder {
 public:
  explicit ImageRegionDecoder(std::string sourcePath);
  ImageRegionDecoder(const ImageRegionDecoder&) = delete;
  ImageRegionDecoder& operator=(const ImageRegionDecoder&) = delete;
  virtual ~ImageRegionDecoder();

  // The pixels of rect (left, top inclusive; right, bottom exclusive) at full
  // resolution, RGBA, 4 channels, bitsPerChannel 8 or 16 (8-bit sources are
  // widened as v * 257). Rows past the end of the image read as zero bytes.
  // False when the source cannot be decoded, the rectangle is empty or
  // starts outside the image, or a file operation fails.
  bool GetRegion(const CVPI::Rect& rect, int32_t bitsPerChannel,
                 std::unique_ptr<CImageData>& region);
  // Decodes the photograph into the temporary file now, as the first
  // GetRegion at that depth would; true when it already is.
  bool Open(int32_t bitsPerChannel);
  // Before the first use: the rectangles asked for will be bands of whole
  // columns cut at these columns of the photograph, so the file keeps each
  // band's rows together and such a rectangle is one read. Honoured by the
  // loaders that decode in bands of rows (JPEG, TIFF); any rectangle can
  // still be asked for.
  void SetColumnCuts(std::vector<int32_t> cuts);

  // Description of the temporary file's pixels; none before the first use.
  const TImageInfo* Info() const { return info_.get(); }
  const std::string& SourcePath() const { return sourcePath_; }
  // Empty until the first GetRegion.
  const std::string& TemporaryPath() const { return tempPath_; }
  // Why the last GetRegion failed, in words for the error log ("photograph
  // <path>: No such file or directory"); empty after a success.
  const std::string& FailureReason() const { return failure_; }

 private:
  bool Prepare(int32_t bitsPerChannel);
  // The loader's pixels into the temporary file, in rows or in columns.
  bool Decode(IImageLoader& loader);
  bool Refuse(const std::string& what);
  // The file's samples of rect, rows packed; rows of the whole width in one
  // read.
  bool ReadRect(const CVPI::Rect& rect, uint8_t* out) const;
  void DiscardTemporaryFile();

  std::string sourcePath_;
  std::vector<int32_t> cuts_;
  std::unique_ptr<ColumnBandLayout> columns_;  // the file's layout when in columns
  std::string tempPath_;
  std::unique_ptr<TImageInfo> info_;
  std::string failure_;
};

}  // namespace CI
