/*
 * Holds a decoded photograph: its description, pixels, colour profile and a small preview, each
 * owned through a unique_ptr and dropped together by Clear. LoadImage drives a loader through
 * opening, validation, the profile, a scaled decode and the description, then builds the preview
 * from the decoded pixels. LoadRaw instead fills an empty rep from a raw file and a given
 * description. HasConsistentPixels guards the preview, gamma and blur against a buffer shorter
 * than its description.
 */
#include "engine/image/ImageRep.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/core/ErrorDetail.h"
#include "engine/image/DecodedRowObserver.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/PixelFilters.h"
#include "engine/image/PixelOps.h"
#include "platform/files/OwnedFile.h"

namespace CI {

namespace {

// Bytes the description says the pixel buffer holds; 0 when that does not
// fit the 32-bit buffer sizes.
uint32_t DescribedBytes(const TImageInfo& info) {
  const uint64_t bytes = info.ImageBytes();
  // Example: 70000 by 70000 pixels at 4 bytes each exceeds 2^32, so this gives 0, which callers
  // treat as failure.
  return bytes > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(bytes);
}

// Pixels and info present, and the buffer at least as large as described.
bool HasConsistentPixels(const TImageInfo* info, const CImageData* pixels) {
  if (info == nullptr || pixels == nullptr || pixels->Empty()) return false;
  const uint32_t needed = DescribedBytes(*info);
  return needed != 0 && pixels->Length() >= needed;
}

}  // namespace

std::string UnreadableFileReason(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // The checks run from the most specific reason to the least: a failed status (such as a missing
  // path), then a folder, then the error from opening for reading. An empty result means the file
  // opens, and callers then fall back to the loader's reason.
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "a folder, not a file";
  if (platform::OpenOwnedFile(path, "rb") == nullptr) return std::strerror(errno);
  return std::string();
}

ImageRep::ImageRep() = default;

ImageRep::ImageRep(const ImageRep& other) {
  // The copy drops the EXIF part of the main description, while the preview description is copied
  // whole.
  if (other.info_) info_ = std::make_unique<TImageInfo>(other.info_->CopyWithoutExif());
  if (other.pixels_) pixels_ = std::make_unique<CImageData>(*other.pixels_);
  if (other.profile_) profile_ = std::make_unique<CImageData>(*other.profile_);
  if (other.previewInfo_) previewInfo_ = std::make_unique<TImageInfo>(*other.previewInfo_);
  if (other.previewPixels_) previewPixels_ = std::make_unique<CImageData>(*other.previewPixels_);
}

ImageRep::~ImageRep() = default;

void ImageRep::Clear() {
  info_.reset();
  pixels_.reset();
  profile_.reset();
  previewInfo_.reset();
  previewPixels_.reset();
}

bool ImageRep::LoadImage(const std::string& path, int32_t maxSize, DecodedRowObserver* observer) {
  Clear();
  const auto fail = [&path](uint32_t code, const std::string& what) {
    RaiseErrorDetail(code, "photograph " + path + ": " + what);
    return false;
  };
  std::unique_ptr<IImageLoader> loader = CreateImageLoader(path);
  if (!loader) return fail(ErrorCode::kImageDecode, "no decoder for its suffix (see ImageTypes)");
  if (!loader->Open(path)) {
    const std::string unreadable = UnreadableFileReason(path);
    return fail(ErrorCode::kImageDecode,
                !unreadable.empty() ? unreadable : "cannot be opened: " + loader->FailureReason());
  }
  if (!loader->Validate()) return fail(ErrorCode::kImageDecode, loader->FailureReason());
  // A missing profile gets its own error code, separate from decode failures.
  if (!loader->GetProfile(profile_) || !profile_) {
    return fail(ErrorCode::kProfileMissing,
                "no colour profile: none embedded and the standard sRGB profile cannot be read");
  }
  // The size limit is set before ComputeScale, so the observer is started with the scaled size
  // that the decode will produce.
  loader->SetMaxSize(maxSize);
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  // The observer is attached only when a scaled size is reported and its Start accepts the profile
  // and the size; otherwise decoding goes ahead without it.
  if (observer != nullptr && loader->ComputeScale(outWidth, outHeight) != 0 &&
      observer->Start(*profile_, outWidth, outHeight)) {
    loader->SetRowObserver(observer);
  }
  if (!loader->DecodeToMemory(pixels_) || !pixels_) {
    return fail(ErrorCode::kImageDecode, "its pixels cannot be decoded (damaged or cut short)");
  }
  // GetInfo(true) is called after the decode. MakePreview refuses a description without EXIF.
  if (!loader->GetInfo(true, info_) || !info_) {
    return fail(ErrorCode::kImageDecode, "its description (EXIF) cannot be read");
  }
  if (!MakePreview()) return fail(ErrorCode::kImageDecode, "the preview cannot be made");
  loader->Close();
  return pixels_ != nullptr && info_ != nullptr;
}

bool ImageRep::LoadRaw(const std::string& path, const TImageInfo& info) {
  // Only an empty rep is filled. The buffer's length is not compared with info here, so later
  // pixel operations rely on HasConsistentPixels.
  if (info_ || pixels_) return false;
  auto pixels = std::make_unique<CImageData>(CImageData::FromFile(path));
  if (pixels->Empty()) return false;
  pixels_ = std::move(pixels);
  info_ = std::make_unique<TImageInfo>(info);
  return true;
}

bool ImageRep::MakePreview() {
  previewInfo_.reset();
  previewPixels_.reset();
  if (!HasConsistentPixels(info_.get(), pixels_.get()) || !info_->exif) return false;
  const int32_t w = info_->width;
  const int32_t h = info_->height;
  // Longer side exactly kPreviewSize; the shorter side is rounded up, as
  // ceil(side / (longer / 300)) is, but computed without rounding noise.
  const int64_t longer = std::max(w, h);
  const auto scaled = [&](int32_t side) {
    // Example, with a preview size of 300: 4000 by 3001 gives (4000*300+3999)/4000 = 300 and
    // (3001*300+3999)/4000 = 226, the ceiling of 225.075.
    return static_cast<int32_t>((int64_t{side} * kPreviewSize + longer - 1) / longer);
  };
  const int32_t pw = scaled(w);
  const int32_t ph = scaled(h);
  auto info = std::make_unique<TImageInfo>(pw, ph, info_->bitsPerChannel, info_->channels,
                                           TImageInfo::kLayoutARGB);
  const uint32_t bytes = DescribedBytes(*info);
  auto pixels = std::make_unique<CImageData>(bytes);
  // bytes is 0 when the preview's described size does not fit in 32 bits.
  if (bytes == 0 || pixels->Empty()) return false;
  if (!ResampleBilinear(w, h, pw, ph, static_cast<int32_t>(info_->BytesPerPixel()), pixels_->Data(),
                        pixels->Data())) {
    return false;
  }
  // The preview gets its own copy of the EXIF, made from the main description's.
  info->exif = std::make_unique<JsonParameter>(*info_->exif);
  previewInfo_ = std::move(info);
  previewPixels_ = std::move(pixels);
  return true;
}

void ImageRep::ApplyGamma(double exponent) {
  // Only 8-bit, four-channel pixels are mapped; the negated comparison also rejects a NaN
  // exponent.
  if (!HasConsistentPixels(info_.get(), pixels_.get()) || info_->channels != 4 ||
      info_->bitsPerChannel != 8 || !(exponent > 0.0)) {
    return;
  }
  PixelFilters filters(false);
  filters.MakeGammaTable(exponent);
  const std::vector<int32_t>& table = filters.GammaTable();
  // Every described byte is mapped through the 256-entry table, the fourth channel included; bytes
  // past the described size are left alone.
  if (table.size() != 256) return;
  uint8_t lut[256];
  for (size_t i = 0; i < 256; ++i) lut[i] = static_cast<uint8_t>(table[i]);
  uint8_t* p = pixels_->Data();
  const uint32_t n = DescribedBytes(*info_);
  for (uint32_t i = 0; i < n; ++i) p[i] = lut[p[i]];
}

std::unique_ptr<ImageRep> MakeBlurredCopy(const ImageRep& image, int32_t radius) {
  auto copy = std::make_unique<ImageRep>(image);
  // If the source has pixels but the copy has none, the copy failed.
  if (image.GetPixels() != nullptr && !copy->GetPixels()) return nullptr;  // copy failed
  TImageInfo* info = copy->GetInfo();
  CImageData* pixels = copy->GetPixels();
  // A radius of 0, a rep without pixels, or a channel count other than 4 returns the copy
  // unblurred, not null.
  if (radius == 0 || info == nullptr || pixels == nullptr || info->channels != 4) return copy;
  if (!HasConsistentPixels(info, pixels)) return nullptr;  // buffer shorter than described
  // The filter is constructed with whether the copy's samples are 16-bit.
  PixelFilters filters(info->bitsPerChannel == 16);
  if (!filters.GaussianBlur(pixels->Data(), info->width, info->height, radius)) return nullptr;
  return copy;
}

}  // namespace CI
