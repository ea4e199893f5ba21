// The interface every image loader implements: open one source file, check
// that the engine can handle it, report its size, colour profile and EXIF
// description, and decode it into 8-bit (or kept 16-bit) four-channel pixels,
// reduced on the fly so that the longer side does not exceed a maximum.
//
// Calling orders in use:
//   preview:  CreateImageLoader, Open, Validate, GetProfile, SetMaxSize,
//             DecodeToMemory, GetInfo(true), Close
//   regions:  Open, SetKeep16Bit(0), SetPixelLayout(1), GetInfo(false),
//             DecodeToRawFile, Close
//   size:     Open, GetInfo(false), Close
//
// No operation throws; failures are reported as false / none and release
// whatever the operation built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/color/ColorTransformer.h"

namespace CI {
class CImageData;
class DecodedRowObserver;
class TImageInfo;
}  // namespace CI

// Source rectangle in pixels; right and bottom are exclusive.
struct LoaderRegion {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

class IImageLoader {
 public:
  IImageLoader();
  virtual ~IImageLoader();
  IImageLoader(const IImageLoader&) = delete;
  IImageLoader& operator=(const IImageLoader&) = delete;

  // Opens the file (UTF-8 path); closes any open source first.
  virtual bool Open(const std::string& path) = 0;
  // Releases the source and the colour transformer.
  virtual void Close() = 0;
  // Size limits and pixel model.
  virtual bool Validate() = 0;
  // A new buffer holding the ICC profile that describes the decoded pixels.
  virtual bool GetProfile(std::unique_ptr<CI::CImageData>& profile) = 0;
  // Full source width and height.
  virtual bool GetSize(int32_t& width, int32_t& height) = 0;

  // Reduction factor (>= 1) for the current max size and region, with the
  // output width and height. Returns 0 when the source size is unknown.
  virtual double ComputeScale(int32_t& outWidth, int32_t& outHeight);
  // Limit on the longer output side in pixels; 0 = no limit.
  virtual void SetMaxSize(int32_t maxSize);
  // Accepted only when the source size is known and the rectangle lies inside
  // it; otherwise nothing changes.
  virtual void SetRegion(const LoaderRegion& region);
  // Non-zero: a 16-bit TIFF is delivered with 16-bit samples.
  virtual void SetKeep16Bit(int32_t keep);
  // 1 = output layout RGBA; any other value = ARGB.
  virtual void SetPixelLayout(int32_t layout);

  // A new description of the output pixels; with withExif, the EXIF document
  // of the source is attached.
  virtual bool GetInfo(bool withExif, std::unique_ptr<CI::TImageInfo>& info) = 0;
  // A new buffer of output width x height x bytes-per-pixel output pixels.
  virtual bool DecodeToMemory(std::unique_ptr<CI::CImageData>& pixels) = 0;
  // Streams the output pixels into a raw image file (UTF-8 path). A partly
  // written file is left in place on failure.
  virtual bool DecodeToRawFile(const std::string& path) = 0;
  virtual bool IsOpen() const = 0;
  // The transformer that turns decoded source pixels into output pixels.
  virtual std::unique_ptr<ColorTransformer> CreateColorTransformer() = 0;

  // The observer that DecodeToMemory also hands each run of finished rows
  // to (loaders that decode in bands do; others ignore it); null = none.
  // Not owned; it must outlive the decode.
  void SetRowObserver(CI::DecodedRowObserver* observer) { rowObserver_ = observer; }
  CI::DecodedRowObserver* RowObserver() const { return rowObserver_; }

  int32_t MaxSize() const { return maxSize_; }
  const std::optional<LoaderRegion>& Region() const { return region_; }
  int32_t Keep16Bit() const { return keep16Bit_; }
  int32_t PixelLayout() const { return layout_; }
  // PixelType of the output: 2 (RGBA) when the layout selector is 1, else 3 (ARGB).
  int OutputPixelType() const { return layout_ == 1 ? 2 : 3; }

  // Why the last refused Open or Validate was refused, in words for the
  // error log ("150x120 pixels, ..."); empty when the loader knows no more
  // than its library's own message says.
  const std::string& FailureReason() const { return failureReason_; }

 protected:
  // Records the reason and returns false.
  bool Refuse(std::string reason);
  void ClearFailureReason() { failureReason_.clear(); }
  // Creates the colour transformer on first use; null when it cannot be made.
  ColorTransformer* EnsureColorTransformer();
  void ReleaseColorTransformer();

 private:
  int32_t maxSize_ = 0;
  std::optional<LoaderRegion> region_;
  int32_t keep16Bit_ = 0;
  int32_t layout_ = 0;
  std::unique_ptr<ColorTransformer> transformer_;
  CI::DecodedRowObserver* rowObserver_ = nullptr;
  std::string failureReason_;
};

// "150x120 pixels; each side must be 200 to 32767", for a refused size.
std::string SideLimitReason(int64_t width, int64_t height, int32_t minSide, int32_t maxSide);

// The loader for a path, chosen by its extension (case-insensitive): TIFF,
// then JPEG, then the system codec's list. None for an unknown or missing
// extension.
std::unique_ptr<IImageLoader> CreateImageLoader(const std::string& path);

// Every extension a loader exists for: the system list plus the TIFF and JPEG
// lists, sorted and de-duplicated. False when the system list is unavailable.
bool ListSupportedExtensions(std::vector<std::string>& extensions);
