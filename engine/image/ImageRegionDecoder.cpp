/*
 * Decodes a photograph once into a temporary raw file and serves rectangles by reading them back
 * from it. Open runs Prepare on first use. Prepare picks a loader, reads the description into
 * info_, and has Decode write either plain rows or, for band loaders given column cuts or a
 * sampling, a ColumnBandLayout file through ColumnBandSink. In the sampled case a SampledRowSink
 * sits in front and drops the rows and columns that are not kept. GetRegion maps the rectangle to
 * file coordinates (through SampledRect when sampled), reads it with ReadRect, and converts
 * between the file's depth and the requested depth. A non-empty tempPath_ marks the decoded state:
 * from then on the setters are ignored, and DiscardTemporaryFile returns the object to its
 * undecoded state.
 */
#include "engine/image/ImageRegionDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/image/BandImageLoader.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/ColumnBandFile.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/ImageRep.h"
#include "engine/image/SampledRowSink.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"

namespace CI {

namespace {

constexpr char kTempPrefix[] = "quillot-region-";

// How many of the ascending positions lie before v.
int32_t CountBefore(const std::vector<int32_t>& kept, int32_t v) {
  // Maps a photograph coordinate to the file index of the first kept position at or after it.
  // Example: with kept {0,2,4}, v 3 gives 2 and v 5 gives 3.
  return static_cast<int32_t>(std::lower_bound(kept.begin(), kept.end(), v) - kept.begin());
}

// Ascending, no repeats, inside [0, size).
bool ValidPositions(const std::vector<int32_t>& kept, int32_t size) {
  // An empty list fails here, so an empty sampling list means no sampling at all.
  if (kept.empty() || kept.front() < 0 || kept.back() >= size) return false;
  return std::adjacent_find(kept.begin(), kept.end(),
                            [](int32_t a, int32_t b) { return a >= b; }) == kept.end();
}

}  // namespace

ImageRegionDecoder::ImageRegionDecoder(std::string sourcePath)
    : sourcePath_(std::move(sourcePath)) {}

ImageRegionDecoder::~ImageRegionDecoder() { DiscardTemporaryFile(); }

void ImageRegionDecoder::SetColumnCuts(std::vector<int32_t> cuts) {
  // Ignored once the file exists, because the first decode fixes the layout. A failed Prepare
  // clears the path, so new cuts are accepted after it.
  if (tempPath_.empty()) cuts_ = std::move(cuts);
}

void ImageRegionDecoder::SetSampling(std::vector<int32_t> columns, std::vector<int32_t> rows) {
  if (!tempPath_.empty()) return;
  sampledColumns_ = std::move(columns);
  sampledRows_ = std::move(rows);
}

bool ImageRegionDecoder::UseSampling() {
  // Both lists must be valid for the image size; sampling is then used only if at least one list
  // drops something. Example: for a 4-by-3 image, columns {0,1,2,3} with rows {0,2} gives true.
  if (!ValidPositions(sampledColumns_, info_->width) ||
      !ValidPositions(sampledRows_, info_->height)) {
    return false;
  }
  return sampledColumns_.size() < static_cast<size_t>(info_->width) ||
         sampledRows_.size() < static_cast<size_t>(info_->height);
}

CVPI::Rect ImageRegionDecoder::SampledRect(const CVPI::Rect& rect) const {
  // Rows past the height stay rows past the kept ones.
  const int32_t below = std::max(0, rect.bottom - info_->height);
  return {CountBefore(sampledColumns_, rect.left), CountBefore(sampledRows_, rect.top),
          CountBefore(sampledColumns_, rect.right),
          CountBefore(sampledRows_, std::min(rect.bottom, info_->height)) + below};
}

void ImageRegionDecoder::KeptInside(const CVPI::Rect& rect, std::vector<int32_t>& columns,
                                    std::vector<int32_t>& rows) const {
  columns.clear();
  rows.clear();
  // Unsampled, every position of rect is listed, including rows past the height.
  if (!sampled_) {
    for (int32_t x = rect.left; x < rect.right; ++x) columns.push_back(x);
    for (int32_t y = rect.top; y < rect.bottom; ++y) rows.push_back(y);
    return;
  }
  const CVPI::Rect at = SampledRect(rect);
  columns.assign(sampledColumns_.begin() + at.left, sampledColumns_.begin() + at.right);
  // Clamps to the kept rows. File indices past them stand for rows beyond the image, which the
  // loop below lists by their photograph rows. In the example above this gives rows {2}, then 3
  // and 4.
  const int32_t inside = std::min(at.bottom, static_cast<int32_t>(sampledRows_.size()));
  if (inside > at.top) rows.assign(sampledRows_.begin() + at.top, sampledRows_.begin() + inside);
  for (int32_t y = std::max(rect.top, info_->height); y < rect.bottom; ++y) rows.push_back(y);
}

void ImageRegionDecoder::DiscardTemporaryFile() {
  // Also resets info_, the layout and the sampled flag, so a later Open decodes afresh and the
  // setters apply again.
  if (!tempPath_.empty()) platform::RemoveFilePath(tempPath_);
  tempPath_.clear();
  info_.reset();
  columns_.reset();
  sampled_ = false;
}

bool ImageRegionDecoder::Refuse(const std::string& what) {
  // Records the reason with the photograph prefix and returns false, so callers can return its
  // result directly.
  failure_ = "photograph " + sourcePath_ + ": " + what;
  return false;
}

bool ImageRegionDecoder::Prepare(int32_t bitsPerChannel) {
  // A unique empty file is made before any decoding, so tempPath_ is already set. Every later
  // failure goes through DiscardTemporaryFile, which removes the file.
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
    // A file-system reason (missing, a folder, not openable) is preferred over the loader's own
    // reason.
    const std::string unreadable = UnreadableFileReason(sourcePath_);
    Refuse(!unreadable.empty() ? unreadable : "cannot be opened: " + loader->FailureReason());
  } else {
    // A 16-bit request keeps a 16-bit source's own samples; 8-bit sources
    // are widened later.
    loader->SetKeep16Bit(bitsPerChannel == 16 ? 1 : 0);
    loader->SetPixelLayout(TImageInfo::kLayoutRGBA);
    // The short-circuit order matters. Decode runs only after GetInfo has filled info_ with a
    // positive size and a depth of 8 or 16, which ReadRect and GetRegion rely on.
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
  // Loaders that are not band loaders always write plain rows, so cuts and sampling are ignored
  // for them.
  if (bands == nullptr) return loader.DecodeToRawFile(tempPath_);
  const bool sampling = UseSampling();
  if (cuts_.empty() && !sampling) return loader.DecodeToRawFile(tempPath_);
  int32_t width = info_->width;
  int32_t height = info_->height;
  std::vector<int32_t> cuts = cuts_;
  if (sampling) {
    // The file's columns are the kept ones; a band still ends where its
    // strip does.
    width = static_cast<int32_t>(sampledColumns_.size());
    height = static_cast<int32_t>(sampledRows_.size());
    // Cuts are photograph columns. In the sampled file, a cut at c becomes the number of kept
    // columns before c. Example: kept {0,2,4} and cut 3 gives 2.
    for (int32_t& cut : cuts) cut = CountBefore(sampledColumns_, cut);
  }
  auto layout = std::make_unique<ColumnBandLayout>(width, height, info_->BytesPerPixel(), cuts);
  CVTanuFileOut file;
  if (!file.Open(tempPath_)) return false;
  ColumnBandSink columns(*layout, file);
  std::unique_ptr<SampledRowSink> kept;
  if (sampling) {
    // SampledRowSink is given the photograph's full width and the kept positions, and forwards
    // only kept pixels to the column sink.
    kept = std::make_unique<SampledRowSink>(info_->width, info_->BytesPerPixel(), sampledColumns_,
                                            sampledRows_, columns);
  }
  const bool decoded = bands->DecodeToSink(kept ? static_cast<LoaderPixelSink&>(*kept) : columns);
  // columns_ and sampled_ are set only after the file has closed and the decode has succeeded.
  if (!file.Close() || !decoded) return false;
  columns_ = std::move(layout);
  sampled_ = sampling;
  return true;
}

bool ImageRegionDecoder::ReadRect(const CVPI::Rect& rect, uint8_t* out) const {
  CVTanuFileIn in;
  if (!in.Open(tempPath_)) return false;
  // In a column-band file, the layout knows where each band's rows lie.
  if (columns_) return columns_->Read(in, rect, out);
  const uint64_t bpp = info_->BytesPerPixel();
  const uint64_t rowBytes = info_->RowBytes();
  // Example: width 100 at 4 bytes per pixel gives rowBytes 400. Rect columns 10 to 30 and rows 5
  // to 7 give copyBytes 80 and a starting offset of 40 + 2000 = 2040, then two reads of 80 bytes,
  // at 2040 and at 2440.
  const uint64_t copyBytes = bpp * static_cast<uint64_t>(rect.right - rect.left);
  uint64_t offset =
      bpp * static_cast<uint64_t>(rect.left) + rowBytes * static_cast<uint64_t>(rect.top);
  // Whole rows lie one after the other in the file.
  const bool whole = copyBytes == rowBytes;
  // A full-width rect is one contiguous block read at once; otherwise there is one read per row,
  // stepping by rowBytes.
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
  // Once the file exists, its depth is that of the first request; a request at another depth is
  // converted in GetRegion, not decoded again.
  return !tempPath_.empty() || Prepare(bitsPerChannel);
}

bool ImageRegionDecoder::GetRegion(const CVPI::Rect& rect, int32_t bitsPerChannel,
                                   std::unique_ptr<CImageData>& region) {
  region.reset();
  if (!Open(bitsPerChannel)) return false;
  // The bottom may pass the height, and those rows read as zero. The right edge may not pass the
  // width, and the top must lie inside the image.
  if (rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > info_->width ||
      rect.top >= info_->height) {
    return Refuse("the rectangle lies outside its " + std::to_string(info_->width) + "x" +
                  std::to_string(info_->height) + " pixels");
  }

  // Sampled: the kept pixels inside rect, which may be none.
  const CVPI::Rect at = sampled_ ? SampledRect(rect) : rect;
  if (at.IsEmpty()) return Refuse("no pixel of the rectangle is kept");
  // The file's channels times the rectangle's size in file coordinates. Both byte counts must fit
  // in 32 bits, since they size the buffer and a single read.
  const uint64_t samples = static_cast<uint64_t>(info_->channels) *
                           static_cast<uint64_t>(at.right - at.left) *
                           static_cast<uint64_t>(at.bottom - at.top);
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
    // ReadRect writes samples bytes into the upper half. Writing bytes 2i and 2i+1 never passes
    // samples + i, so each source byte is read before it is overwritten; at the last i the two
    // positions coincide and the read comes first.
    if (!ReadRect(at, data + samples)) {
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
    if (!ReadRect(at, wide->Data())) {
      return Refuse("the decoded pixels cannot be read back from " + tempPath_);
    }
    // Byte 2i+1 of each two-byte sample is taken as its high byte.
    for (uint64_t i = 0; i < samples; ++i) out->Data()[i] = wide->Data()[2 * i + 1];
  } else if (!ReadRect(at, out->Data())) {
    return Refuse("the decoded pixels cannot be read back from " + tempPath_);
  }
  region = std::move(out);
  return true;
}

}  // namespace CI
