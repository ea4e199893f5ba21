/*
 * Builds a gray ARGB copy of a decoded image in a leased scratch buffer, converting rows to sRGB
 * first when a profile is given. Prepare sets up the buffer and a transformer that is taken from
 * the cache and handed back to it; Convert then accepts runs of rows only in order from row 0. As
 * a row observer, Start prepares and launches a converter thread, Rows queues runs for it under
 * the mutex, and Finish closes the queue and joins.
 */
#include "engine/image/GrayCopy.h"

#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "engine/color/ICMProfile.h"
#include "engine/color/OSDependColorTransformer.h"
#include "engine/color/RowBands.h"
#include "engine/color/TransformerCache.h"
#include "engine/image/CImageData.h"
#include "engine/image/PixelFilters.h"

namespace CI {

namespace {

constexpr size_t kBytesPerPixel = 4;

}  // namespace

GrayCopy::~GrayCopy() { Release(); }

void GrayCopy::Release() {
  // The converter thread is joined first, because it may still be writing through the transformer
  // and into the buffer freed below.
  Finish();
  // Only a transformer that did its work is kept.
  if (transformer_ && !failed_) {
    TransformerCache::Instance().Give(std::move(cacheKey_), std::move(transformer_));
  }
  transformer_.reset();
  cacheKey_.clear();
  buffer_.reset();
}

size_t GrayCopy::Bytes() const {
  return static_cast<size_t>(width_) * static_cast<size_t>(height_) * kBytesPerPixel;
}

bool GrayCopy::Prepare(const uint8_t* profile, size_t profileLength, int32_t width, int32_t height,
                       std::string& failure) {
  Release();
  runs_.clear();
  width_ = width;
  height_ = height;
  rowsDone_ = 0;
  // Starts as failed with a generic reason, so every early return leaves the copy unusable; only
  // the last steps clear both.
  failed_ = true;
  failure = "the gray copy cannot be made";
  if (width <= 0 || height <= 0) return false;
  // The buffer holds width x height x 4 bytes, e.g. 1000 x 800 gives 3,200,000; an empty lease
  // means none could be had.
  buffer_.emplace(ScratchBuffer::Lease(Bytes()));
  if (buffer_->Empty()) return false;
  if (profile != nullptr && profileLength != 0) {
    std::string srgbPath;
    if (!ICMProfile().GetStandardProfilePath(kStandardProfileSRGB, srgbPath)) {
      failure = "the gray copy needs the standard sRGB profile; it cannot be found";
      return false;
    }
    const CImageData srgb = CImageData::FromFile(srgbPath);
    if (srgb.Empty()) {
      failure = "the standard sRGB profile " + srgbPath + " cannot be read";
      return false;
    }
    // The same camera or phone profile comes back decode after decode: its
    // transform is built once and kept.
    cacheKey_ = TransformerCache::Key("system", PixelType::kARGB, PixelType::kARGB, 8, 0, false,
                                      profile, profileLength, srgb.Data(), srgb.Length());
    transformer_ = TransformerCache::Instance().Take(cacheKey_);
    if (!transformer_) {
      transformer_ = std::make_unique<OSDependColorTransformer>();
      if (!transformer_->SetPixelTypes(PixelType::kARGB, PixelType::kARGB) ||
          !transformer_->SetProfiles(profile, profileLength, srgb.Data(), srgb.Length(), 0,
                                     false)) {
        transformer_.reset();
        failure = "no colour transform from the photograph's profile to sRGB for the gray copy";
        return false;
      }
    }
  }
  failed_ = false;
  failure.clear();
  return true;
}

// Runs must join up: firstRow must equal rowsDone_ and the run must not pass the height, e.g. with
// height 800 and 100 rows done, only a run at row 100 of at most 700 rows passes. A mismatch fails
// the whole copy for good.
bool GrayCopy::Convert(const uint8_t* pixels, int32_t firstRow, int32_t rows) {
  if (failed_ || !buffer_ || pixels == nullptr || rows <= 0 || firstRow != rowsDone_ ||
      rows > height_ - rowsDone_) {
    failed_ = true;
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(width_) * kBytesPerPixel;
  const size_t bytes = rowBytes * static_cast<size_t>(rows);
  uint8_t* out = buffer_->Data() + rowBytes * static_cast<size_t>(firstRow);
  if (transformer_) {
    if (!transformer_->Transform(pixels, bytes, width_, rows, out)) {
      failed_ = true;
      return false;
    }
  } else {
    std::memcpy(out, pixels, bytes);
  }
  PixelFilters(false).GrayScale(out, width_, rows);
  rowsDone_ += rows;
  return true;
}

bool GrayCopy::Start(const CImageData& profile, int32_t width, int32_t height) {
  std::string failure;
  if (!Prepare(profile.Data(), profile.Length(), width, height, failure)) return false;
  closed_ = false;
  // When no thread can be started, converter_ stays unjoinable and Rows converts each run directly
  // on the caller's thread.
  try {
    converter_ = std::thread([this] { ConvertQueued(); });
  } catch (const std::system_error&) {
    // Rows converts on the decoding thread instead.
  }
  return true;
}

// Only the pointer is queued, not the pixels, so the caller's rows must stay valid until the
// converter has taken them.
void GrayCopy::Rows(const uint8_t* pixels, int32_t firstRow, int32_t rows) {
  if (!converter_.joinable()) {
    (void)Convert(pixels, firstRow, rows);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_.push_back(Run{pixels, firstRow, rows});
  }
  queued_.notify_one();
}

void GrayCopy::ConvertQueued() {
  // The decode's own threads fill the processor: this one's conversions
  // keep to it.
  ScopedSerialBands serial;
  for (;;) {
    Run run{};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [this] { return !runs_.empty() || closed_; });
      // The wait ends on work or on closing; the loop leaves only when closed with an empty queue,
      // so runs queued before Finish are still converted.
      if (runs_.empty()) return;
      run = runs_.front();
      runs_.pop_front();
    }
    try {
      (void)Convert(run.pixels, run.firstRow, run.rows);
    } catch (const std::exception&) {
      failed_ = true;  // the copy is made again from the finished pixels
    }
  }
}

void GrayCopy::Finish() {
  if (!converter_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  queued_.notify_one();
  converter_.join();
}

bool GrayCopy::Complete() const { return !failed_ && buffer_ && rowsDone_ == height_; }

}  // namespace CI
