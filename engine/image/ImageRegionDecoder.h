// Serves rectangles of a photograph at full resolution. The photograph is
// decoded once, on first use, into a temporary raw file (RGBA) at the depth
// of that first request: a 16-bit request keeps a 16-bit source's samples,
// an 8-bit source stays 8-bit in the file and its rectangles are widened
// as they are read; every rectangle is read from that file, so only one
// rectangle is held in memory at a time. The temporary file is deleted
// with the decoder.
//
// A decoder told which rows and columns will be read (SetSampling) keeps
// only those in the file; a rectangle then holds the kept pixels inside
// it (KeptInside names them), packed.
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
  // widened as v * 257); when Sampled, only the pixels of KeptInside(rect),
  // packed. Rows past the end of the image read as zero bytes. False when
  // the source cannot be decoded, the rectangle is empty, keeps no pixel or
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

  // Before the first use: only these columns and rows of the photograph
  // (ascending, no repeats) will be read, so the file keeps only their
  // pixels. Honoured by the loaders that decode in bands of rows (JPEG,
  // TIFF), and only when it leaves some out.
  void SetSampling(std::vector<int32_t> columns, std::vector<int32_t> rows);
  // Whether the file holds only the sampled rows and columns (after Open).
  bool Sampled() const { return sampled_; }
  // The columns and rows of the photograph whose pixels GetRegion(rect)
  // gives, in order: the kept ones inside rect when Sampled, else all.
  void KeptInside(const CVPI::Rect& rect, std::vector<int32_t>& columns,
                  std::vector<int32_t>& rows) const;

  // Description of the photograph's pixels as the file holds them (its
  // full size even when sampled); none before the first use.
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
  // The sampling asked for applied: false when it keeps everything.
  bool UseSampling();
  // Where rect's kept pixels lie in the sampled file's columns and rows.
  CVPI::Rect SampledRect(const CVPI::Rect& rect) const;
  // The file's samples of rect, rows packed; rows of the whole width in one
  // read.
  bool ReadRect(const CVPI::Rect& rect, uint8_t* out) const;
  void DiscardTemporaryFile();

  std::string sourcePath_;
  std::vector<int32_t> cuts_;
  std::vector<int32_t> sampledColumns_;  // ascending; empty: all
  std::vector<int32_t> sampledRows_;
  bool sampled_ = false;
  std::unique_ptr<ColumnBandLayout> columns_;  // the file's layout when in columns
  std::string tempPath_;
  std::unique_ptr<TImageInfo> info_;
  std::string failure_;
};

}  // namespace CI
