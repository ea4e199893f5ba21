// A decoded photograph in memory: its pixels and description, the ICC
// profile describing them and a preview whose longer side is 300 pixels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/color/MatchStep.h"
#include "engine/image/CImageData.h"
#include "engine/image/TImageInfo.h"

namespace CI {

class DecodedRowObserver;

// The profile files of colour-matching steps, each read once for a series
// of ApplyMatchSteps over the same steps (a photograph's print strips).
class MatchProfileFiles {
 public:
  // The bytes of the file as first read; empty when it could not be read.
  const CImageData& Get(const std::string& path);

 private:
  std::map<std::string, CImageData> files_;
};

class ImageRep {
 public:
  // Longer side of the preview in pixels.
  static constexpr int32_t kPreviewSize = 300;

  ImageRep();
  // Deep copy of pixels, profile and preview (with the preview's EXIF
  // document); the info keeps the five numbers but no EXIF document.
  ImageRep(const ImageRep& other);
  ImageRep& operator=(const ImageRep&) = delete;
  virtual ~ImageRep();

  // Decodes the photograph, its longer side reduced to at most maxSize
  // (0 = full size), with its profile, EXIF document and preview. On
  // failure raises error detail 0x2000000 for an image that cannot be
  // found, validated or decoded and 0x8000000 when no profile can be had,
  // with the reason. An observer, when given, is started with the profile
  // and the output size and then sees the rows as the decode finishes them
  // (DecodedRowObserver.h).
  bool LoadImage(const std::string& path, int32_t maxSize, DecodedRowObserver* observer = nullptr);
  // Takes a whole raw image file described by info. Only on an empty
  // representation; true when the file gave a non-empty buffer.
  virtual bool LoadRaw(const std::string& path, const TImageInfo& info);
  // Rebuilds the preview from the pixels (bilinear, longer side 300, small
  // images enlarged). Fails without pixels, info or EXIF document.
  bool MakePreview();
  // Runs resolved colour-matching steps over a copy of the pixels. None on
  // failure, after raising error detail 0x4000000. With `files`, the
  // profiles are taken from there instead of read for this call.
  std::unique_ptr<ImageRep> ApplyMatchSteps(const MatchStepList& steps,
                                            MatchProfileFiles* files = nullptr) const;
  // Maps every byte of the 8-bit pixels through the gamma table of the
  // exponent; nothing for an exponent <= 0 or an image without 4 channels.
  void ApplyGamma(double exponent);

  virtual TImageInfo* GetInfo() const { return info_.get(); }
  virtual CImageData* GetPixels() const { return pixels_.get(); }
  virtual CImageData* GetProfile() const { return profile_.get(); }
  virtual TImageInfo* GetPreviewInfo() const { return previewInfo_.get(); }
  virtual CImageData* GetPreviewPixels() const { return previewPixels_.get(); }

  // For code that builds a representation from its own buffers.
  void SetInfo(std::unique_ptr<TImageInfo> info) { info_ = std::move(info); }
  void SetPixels(std::unique_ptr<CImageData> pixels) { pixels_ = std::move(pixels); }
  void SetProfile(std::unique_ptr<CImageData> profile) { profile_ = std::move(profile); }
  void Clear();

 private:
  std::unique_ptr<TImageInfo> info_;
  std::unique_ptr<CImageData> pixels_;
  std::unique_ptr<CImageData> profile_;
  std::unique_ptr<TImageInfo> previewInfo_;
  std::unique_ptr<CImageData> previewPixels_;
};

// Why a file cannot be read ("No such file or directory", "a folder, not a
// file"); empty when it can be opened for reading.
std::string UnreadableFileReason(const std::string& path);

// A copy of the image, Gaussian-blurred with the radius when the radius is
// non-zero and the image has pixels, info and 4 channels; otherwise an
// unchanged copy. None when the copy cannot be made.
std::unique_ptr<ImageRep> MakeBlurredCopy(const ImageRep& image, int32_t radius);

}  // namespace CI
