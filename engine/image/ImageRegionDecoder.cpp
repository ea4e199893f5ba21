#include "engine/image/ImageRegionDecoder.h"

#include <cstring>
#include <string>

#include "engine/image/BandImageLoader.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/ColumnBandFile.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/ImageRep.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"

namespace CI {

namespace {

constexpr char kTempPrefix[] = "quillot-region-";

}  // namespace

ImageRegionDecoder::ImageRegionDecoder(std::string sourcePath)
    : sourcePath_(std::move(sourcePath)) {}

ImageRegionDecoder::~ImageRegionDecoder() { DiscardTemporaryFile(); }

void ImageRegionDecoder::SetColumnCuts(std::vector<int32_t> cuts) {
  if (tempPath_.empty()) cuts_ = std::move(cuts);
}

void ImageRegionDecoder::DiscardTemporaryFile() {
  if (!tempPath_.empty()) platform::RemoveFilePath(tempPath_);
  tempPath_.clear();
  info_.reset();
  columns_.reset();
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
    // A 16-bit request keeps a 16-bit source's own samples; 8-bit sources
    // are widened later.
    loader->SetKeep16Bit(bitsPerChannel == 16 ? 1 : 0);
    loader->SetPixelLayout(TImageInfo::kLayoutRGBA);
    ok = loader->GetInfo(false, info_) && info_ && info_->width > 0 && info_->height > 0 &&
         info_->channels > 0 && (info_->bitsPerChannel == 8 || info_->bitsPerChannel == 16) &&
         Decode(*loader);
    if (!ok) Refuse("its pixels cannot be decoded to " + tempPath_);
    loader->Close();
  }
  if (!ok) DiscardTemporaryFile();
  return ok;
}

bool ImageRegionDecoder::Decode(IImageLoader& loader) {
  auto* bands = dynamic_cast<BandImageLoader*>(&loader);
  if (cuts_.empty() || bands == nullptr) return loader.DecodeToRawFile(tempPath_);
  auto layout = std::make_unique<ColumnBandLayout>(info_->width, info_->height,
                                                   info_->BytesPerPixel(), cuts_);
  CVTanuFileOut file;
  if (!file.Open(tempPath_)) return false;
  ColumnBandSink sink(*layout, file);
  const bool decoded = bands->DecodeToSink(sink);
  if (!file.Close() || !decoded) return false;
  columns_ = std::move(layout);
  return true;
}

bool ImageRegionDecoder::ReadRect(const CVPI::Rect& rect, uint8_t* out) const {
  CVTanuFileIn in;
  if (!in.Open(tempPath_)) return false;
  if (columns_) return columns_->Read(in, rect, out);
  const uint64_t bpp = info_->BytesPerPixel();
  const uint64_t rowBytes = info_->RowBytes();
  const uint64_t copyBytes = bpp * static_cast<uint64_t>(rect.right - rect.left);
  uint64_t offset =
      bpp * static_cast<uint64_t>(rect.left) + rowBytes * static_cast<uint64_t>(rect.top);
  // Whole rows lie one after the other in the file.
  const bool whole = copyBytes == rowBytes;
  const int32_t reads = whole ? 1 : rect.bottom - rect.top;
  const uint64_t readBytes =
      whole ? copyBytes * static_cast<uint64_t>(rect.bottom - rect.top) : copyBytes;
  for (int32_t i = 0; i < reads; ++i) {
    if (!in.ReadAt(offset, out, static_cast<uint32_t>(readBytes))) return false;
    // Rows past the end of the file read nothing; they stay zero, not garbage.
    if (in.LastReadCount() < readBytes) {
      std::memset(out + in.LastReadCount(), 0, readBytes - in.LastReadCount());
    }
    out += readBytes;
    offset += rowBytes;
  }
  return true;
}

bool ImageRegionDecoder::Open(int32_t bitsPerChannel) {
  failure_.clear();
  if (bitsPerChannel != 8 && bitsPerChannel != 16) {
    return Refuse(std::to_string(bitsPerChannel) + " bits per channel asked for");
  }
  return !tempPath_.empty() || Prepare(bitsPerChannel);
}

bool ImageRegionDecoder::GetRegion(const CVPI::Rect& rect, int32_t bitsPerChannel,
                                   std::unique_ptr<CImageData>& region) {
  region.reset();
  if (!Open(bitsPerChannel)) return false;
  if (rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > info_->width ||
      rect.top >= info_->height) {
    return Refuse("the rectangle lies outside its " + std::to_string(info_->width) + "x" +
                  std::to_string(info_->height) + " pixels");
  }

  const uint64_t samples = static_cast<uint64_t>(info_->channels) *
                           static_cast<uint64_t>(rect.right - rect.left) *
                           static_cast<uint64_t>(rect.bottom - rect.top);
  const uint64_t fileBytes = samples * static_cast<uint64_t>(info_->bitsPerChannel / 8);
  const uint64_t outBytes = samples * static_cast<uint64_t>(bitsPerChannel / 8);
  if (samples == 0 || fileBytes > UINT32_MAX || outBytes > UINT32_MAX) {
    return Refuse("the rectangle is too large");
  }
  auto out = std::make_unique<CImageData>(static_cast<uint32_t>(outBytes));
  if (out->Empty()) return Refuse("no memory for the rectangle");
  if (bitsPerChannel == 16 && info_->bitsPerChannel == 8) {
    // 8-bit samples widened as v * 257: read into the buffer's upper half,
    // then spread forward (each sample is read before its bytes are
    // overwritten).
    uint8_t* data = out->Data();
    if (!ReadRect(rect, data + samples)) {
      return Refuse("the decoded pixels cannot be read back from " + tempPath_);
    }
    for (uint64_t i = 0; i < samples; ++i) {
      const uint8_t v = data[samples + i];
      data[2 * i] = v;
      data[2 * i + 1] = v;
    }
  } else if (bitsPerChannel == 8 && info_->bitsPerChannel == 16) {
    // A 16-bit file serves 8-bit requests with the high byte of each sample.
    auto wide = std::make_unique<CImageData>(static_cast<uint32_t>(fileBytes));
    if (wide->Empty()) return Refuse("no memory for the rectangle");
    if (!ReadRect(rect, wide->Data())) {
      return Refuse("the decoded pixels cannot be read back from " + tempPath_);
    }
    for (uint64_t i = 0; i < samples; ++i) out->Data()[i] = wide->Data()[2 * i + 1];
  } else if (!ReadRect(rect, out->Data())) {
    return Refuse("the decoded pixels cannot be read back from " + tempPath_);
  }
  region = std::move(out);
  return true;
}

}  // namespace CI
