#include "engine/image/ImageRegionDecoder.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/image/CVTanuFile.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/ImageRep.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"

namespace CI {

namespace {

constexpr char kTempPrefix[] = "quillot-region-";
constexpr char kWidePrefix[] = "quillot-region16-";

}  // namespace

ImageRegionDecoder::ImageRegionDecoder(std::string sourcePath, uint32_t widenBandSamples)
    : sourcePath_(std::move(sourcePath)), widenBandSamples_(widenBandSamples) {}

ImageRegionDecoder::~ImageRegionDecoder() { DiscardTemporaryFile(); }

void ImageRegionDecoder::DiscardTemporaryFile() {
  if (!tempPath_.empty()) platform::RemoveFilePath(tempPath_);
  tempPath_.clear();
  info_.reset();
}

bool ImageRegionDecoder::Refuse(const std::string& what) {
  failure_ = "photograph " + sourcePath_ + ": " + what;
  return false;
}

bool ImageRegionDecoder::Prepare(int32_t bitsPerChannel) {
  tempPath_ = platform::CreateUniqueFile(platform::TempFolder(), kTempPrefix);
  if (tempPath_.empty()) {
    return Refuse("no temporary file can be made in " + platform::TempFolder());
  }
  std::unique_ptr<IImageLoader> loader = CreateImageLoader(sourcePath_);
  if (!loader) {
    DiscardTemporaryFile();
    return Refuse("no decoder for its suffix");
  }
  bool ok = loader->Open(sourcePath_);
  if (!ok) {
    const std::string unreadable = UnreadableFileReason(sourcePath_);
    Refuse(!unreadable.empty() ? unreadable : "cannot be opened: " + loader->FailureReason());
  } else {
    // A 16-bit request keeps a 16-bit source's own samples.
    loader->SetKeep16Bit(bitsPerChannel == 16 ? 1 : 0);
    loader->SetPixelLayout(TImageInfo::kLayoutRGBA);
    ok = loader->GetInfo(false, info_) && info_ && info_->width > 0 && info_->height > 0 &&
         info_->channels > 0 && (info_->bitsPerChannel == 8 || info_->bitsPerChannel == 16);
    // A 16-bit request of an 8-bit photograph: decoded straight into 16-bit
    // samples where the loader can, instead of widening a narrow file.
    const bool widen =
        ok && bitsPerChannel == 16 && info_->bitsPerChannel == 8 && loader->CanWidenTo16Bits();
    loader->SetWidenTo16Bits(widen);
    ok = ok && loader->DecodeToRawFile(tempPath_);
    if (ok && widen) info_->bitsPerChannel = 16;
    if (!ok) Refuse("its pixels cannot be decoded to " + tempPath_);
    loader->Close();
  }
  if (!ok) DiscardTemporaryFile();
  return ok;
}

bool ImageRegionDecoder::ReadRect(const CVPI::Rect& rect, uint8_t* out) const {
  CVTanuFileIn in;
  if (!in.Open(tempPath_)) return false;
  const uint64_t bpp = info_->BytesPerPixel();
  const uint64_t rowBytes = info_->RowBytes();
  const auto copyBytes = static_cast<uint32_t>(bpp * static_cast<uint64_t>(rect.right - rect.left));
  uint64_t offset =
      bpp * static_cast<uint64_t>(rect.left) + rowBytes * static_cast<uint64_t>(rect.top);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    if (!in.ReadAt(offset, out, copyBytes)) return false;
    // Rows past the end of the file read nothing; they stay zero, not garbage.
    if (in.LastReadCount() < copyBytes) {
      std::memset(out + in.LastReadCount(), 0, copyBytes - in.LastReadCount());
    }
    out += copyBytes;
    offset += rowBytes;
  }
  return true;
}

bool ImageRegionDecoder::WidenTo16Bits() {
  // Created, not only named, beside the narrow file.
  const size_t slash = tempPath_.find_last_of('/');
  const std::string widePath = platform::CreateUniqueFile(
      slash == std::string::npos ? platform::TempFolder() : tempPath_.substr(0, slash + 1),
      kWidePrefix);
  if (widePath.empty()) return false;
  const int32_t width = info_->width;
  const int32_t height = info_->height;
  const int32_t channels = info_->channels;
  int32_t bandRows = static_cast<int32_t>(widenBandSamples_ / static_cast<uint32_t>(width) /
                                          static_cast<uint32_t>(channels));
  if (bandRows < 1) bandRows = 1;

  bool ok = true;
  {
    CVTanuFileOut out;
    ok = out.Open(widePath);
    std::vector<uint8_t> narrow;
    std::vector<uint8_t> wide;
    for (int32_t top = 0; ok && top < height; top += bandRows) {
      const int32_t rows = std::min(bandRows, height - top);
      const size_t samples =
          static_cast<size_t>(rows) * static_cast<size_t>(width) * static_cast<size_t>(channels);
      try {
        narrow.resize(samples);
        wide.resize(samples * 2);
      } catch (const std::bad_alloc&) {
        ok = false;
        break;
      }
      ok = ReadRect(CVPI::Rect{0, top, width, top + rows}, narrow.data());
      for (size_t i = 0; ok && i < samples; ++i) wide[2 * i] = wide[2 * i + 1] = narrow[i];
      ok = ok && out.Write(wide.data(), static_cast<uint32_t>(wide.size()));
    }
    ok = out.Close() && ok;
  }
  if (!ok) {
    platform::RemoveFilePath(widePath);
    return false;
  }
  platform::RemoveFilePath(tempPath_);
  tempPath_ = widePath;
  info_->bitsPerChannel = 16;
  return true;
}

bool ImageRegionDecoder::GetRegion(const CVPI::Rect& rect, int32_t bitsPerChannel,
                                   std::unique_ptr<CImageData>& region) {
  region.reset();
  failure_.clear();
  if (bitsPerChannel != 8 && bitsPerChannel != 16) {
    return Refuse(std::to_string(bitsPerChannel) + " bits per channel asked for");
  }
  if (tempPath_.empty() && !Prepare(bitsPerChannel)) return false;
  if (rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > info_->width ||
      rect.top >= info_->height) {
    return Refuse("the rectangle lies outside its " + std::to_string(info_->width) + "x" +
                  std::to_string(info_->height) + " pixels");
  }
  if (bitsPerChannel == 16 && info_->bitsPerChannel == 8 && !WidenTo16Bits()) {
    return Refuse("its pixels cannot be widened to 16 bits in " + platform::TempFolder());
  }

  const uint64_t samples = static_cast<uint64_t>(info_->channels) *
                           static_cast<uint64_t>(rect.right - rect.left) *
                           static_cast<uint64_t>(rect.bottom - rect.top);
  const uint64_t fileBytes = samples * static_cast<uint64_t>(info_->bitsPerChannel / 8);
  if (samples == 0 || fileBytes > UINT32_MAX) return Refuse("the rectangle is too large");
  auto out = std::make_unique<CImageData>(static_cast<uint32_t>(fileBytes));
  if (out->Empty() || !ReadRect(rect, out->Data())) {
    return Refuse("the decoded pixels cannot be read back from " + tempPath_);
  }
  if (bitsPerChannel == 8 && info_->bitsPerChannel == 16) {
    // Once widened, 8-bit requests take the high byte of each sample.
    auto narrow = std::make_unique<CImageData>(static_cast<uint32_t>(samples));
    if (narrow->Empty()) return false;
    for (uint64_t i = 0; i < samples; ++i) narrow->Data()[i] = out->Data()[2 * i + 1];
    out = std::move(narrow);
  }
  region = std::move(out);
  return true;
}

}  // namespace CI
