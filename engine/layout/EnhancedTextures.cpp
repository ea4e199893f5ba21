/*
 * Prepare picks the strips whose rows meet the crop and hold photograph rows, sets up the engine
 * from the pipeline's pixel format and the image profile, then runs three passes over those strips
 * in order: Analyse feeds rows, Correct rewrites each strip in place, and Filter rewrites it again
 * using rows from its neighbours. Between passes, each strip's pixels exist only in its cache
 * file. Each pass loads a strip, works on it and releases it before moving on. The engine calls
 * must keep this order: BeginAnalysis, FeedRows, the analysis-ending chain, ApplyRows, FilterRows,
 * then ReleaseTables.
 */
#include "engine/layout/EnhancedTextures.h"

#include <algorithm>
#include <cstring>

#include "engine/enhance/QENTypes.h"
#include "engine/image/ImageRegionDecoder.h"
#include "engine/layout/PageInfo.h"
#include "engine/layout/StripPipeline.h"

namespace {

// Half-open ranges: [0, 256) and [256, 512) do not overlap, because 256 < 256 fails.
bool Overlaps(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return a0 < b1 && b0 < a1; }

}  // namespace

EnhancedTextures::EnhancedTextures(StripPipeline& pipeline, const LayoutInfo& image,
                                   PageColorType colorType)
    : pipeline_(pipeline), image_(image), colorType_(colorType) {}

bool EnhancedTextures::Prepare(std::vector<CVPI::TextureBox>& strips, int32_t cropTop,
                               int32_t cropBottom) {
  if (!image_.decodedImageInfo || !image_.colorMatch) return false;
  width_ = image_.decodedImageInfo->width;
  height_ = image_.decodedImageInfo->height;
  const int32_t bitDepth = pipeline_.PixelFormat().bitDepth;
  // Four channels of bitDepth / 8 bytes each, computed in 64 bits: a width of 1000 at 16 bits
  // gives 8000 bytes.
  rowBytes_ = static_cast<int>(static_cast<int64_t>(width_) * 4 * (bitDepth / 8));
  if (!Configure()) return false;
  chosen_.clear();
  // chosen_ keeps the given order of the strips, and Filter treats chosen_[i + 1] as the strip
  // below chosen_[i].
  for (CVPI::TextureBox& strip : strips) {
    // A strip lying wholly below the photograph's last row has UsedRows 0 and is skipped even if
    // it meets the crop.
    if (Overlaps(strip.textureRect.top, strip.textureRect.bottom, cropTop, cropBottom) &&
        UsedRows(strip) > 0) {
      chosen_.push_back(&strip);
    }
  }
  if (!Analyse()) return false;
  if (!qen_.EndAnalysis() || !qen_.FinishStatistics() || !qen_.ReleaseAnalysis() ||
      !qen_.ComputeCorrection() || !qen_.BuildTables()) {
    return false;
  }
  if (!Correct() || !Filter()) return false;
  // Reached only when every pass has succeeded.
  qen_.ReleaseTables();
  return true;
}

bool EnhancedTextures::Configure() {
  const StripPipeline::Format& format = pipeline_.PixelFormat();
  const int pixelType = format.argbOrder ? qen::kPixelTypeARGB : qen::kPixelTypeRGBA;
  qen_.SetSourcePath(pipeline_.SourcePath());
  qen_.SetMode(ToNumber(colorType_));
  return qen_.SetPixelTypes(pixelType, pixelType) &&
         qen_.SetBitDepths(format.bitDepth, format.bitDepth) && qen_.SetSize(width_, height_) &&
         qen_.Configure(image_.colorMatch->imageProfilePath) && qen_.BeginAnalysis();
}

bool EnhancedTextures::Analyse() {
  // The decoder is arranged over copies of the chosen strips; loads still go into the real strips
  // through the pointers in chosen_.
  CI::ImageRegionDecoder decoder(pipeline_.SourcePath());
  std::vector<CVPI::TextureBox> strips;
  strips.reserve(chosen_.size());
  for (const CVPI::TextureBox* strip : chosen_) strips.push_back(*strip);
  StripPipeline::ArrangeDecoder(decoder, strips);
  for (size_t i = 0; i < chosen_.size(); ++i) {
    if (!Progress(0, i)) return false;
    CVPI::TextureBox& strip = *chosen_[i];
    // A strip counts as cached only when its file exists with the expected byte count; otherwise
    // pipeline_.Load produces it. In both cases the pixels are then read back from the cache file.
    const bool cached = !strip.cachePath.empty() &&
                        StripCache::HasSize(strip.cachePath, pipeline_.StripBytes(strip));
    if (!cached && !pipeline_.Load(decoder, strip, false)) return false;
    if (!LoadCached(strip)) return false;
    // Only UsedRows rows are fed, so padding rows past the photograph's bottom stay out of the
    // analysis. Pixels are released before the result is checked, so they are also freed on
    // failure.
    const bool fed = qen_.FeedRows(strip.pixels.get(), UsedRows(strip), rowBytes_);
    strip.ReleasePixels();
    if (!fed) return false;
  }
  return true;
}

bool EnhancedTextures::Correct() {
  for (size_t i = 0; i < chosen_.size(); ++i) {
    if (!Progress(1, i)) return false;
    CVPI::TextureBox& strip = *chosen_[i];
    if (!LoadCached(strip)) return false;
    // Source and destination are the same buffer; the corrected strip is written back to its cache
    // file, so Filter reads corrected pixels.
    const bool ok = qen_.ApplyRows(strip.pixels.get(), strip.pixels.get(), UsedRows(strip),
                                   rowBytes_, rowBytes_) &&
                    Store(strip, strip.pixels.get(), strip.pixelBytes);
    strip.ReleasePixels();
    if (!ok) return false;
  }
  return true;
}

bool EnhancedTextures::Filter() {
  qen_.ResetFilter();
  // above holds the last two input rows of the previous strip. Together with the next strip's rows
  // read from the cache, which are not yet filtered, every neighbour the filter sees is corrected
  // but unfiltered.
  std::vector<uint8_t> above;
  for (size_t i = 0; i < chosen_.size(); ++i) {
    if (!Progress(2, i)) return false;
    CVPI::TextureBox& strip = *chosen_[i];
    if (!LoadCached(strip)) return false;
    const int rows = UsedRows(strip);
    std::vector<uint8_t> below;
    if (!RowsBelow(i, below)) return false;
    // out starts as a full copy of the strip buffer, so the bytes stored back always number
    // pixelBytes.
    std::vector<uint8_t> out(strip.pixels.get(), strip.pixels.get() + strip.pixelBytes);
    const bool ok = qen_.FilterRows(strip.pixels.get(), out.data(), rows, rowBytes_,
                                    above.empty() ? nullptr : above.data(),
                                    below.empty() ? nullptr : below.data());
    // With rows = 240, above becomes rows 238 and 239. A strip with fewer than two used rows
    // leaves above unchanged.
    if (ok && rows >= 2) {
      above.assign(strip.pixels.get() + static_cast<size_t>(rows - 2) * rowBytes_,
                   strip.pixels.get() + static_cast<size_t>(rows) * rowBytes_);
    }
    strip.ReleasePixels();
    if (!ok || !Store(strip, out.data(), out.size())) return false;
  }
  return true;
}

bool EnhancedTextures::RowsBelow(size_t i, std::vector<uint8_t>& below) const {
  below.clear();
  // For the last strip below stays empty, and FilterRows then gets nullptr.
  if (i + 1 >= chosen_.size()) return true;
  CVPI::TextureBox& next = *chosen_[i + 1];
  if (!LoadCached(next)) return false;
  const auto row = static_cast<size_t>(rowBytes_);
  below.resize(row * 2);
  std::memcpy(below.data(), next.pixels.get(), row);
  // When the next strip holds only one photograph row, that row is copied twice.
  std::memcpy(below.data() + row, next.pixels.get() + (UsedRows(next) > 1 ? row : 0), row);
  next.ReleasePixels();
  return true;
}

bool EnhancedTextures::Progress(int pass, size_t i) const {
  const auto n = static_cast<double>(chosen_.size());
  // Progress runs over 3 × n steps: pass 1, strip 2, with n = 5 reports 7 of 15.
  pipeline_.Context().ReportPageStage(pass * n + static_cast<double>(i), 3 * n, 1);
  return !pipeline_.Context().IsCancelled();
}

int32_t EnhancedTextures::UsedRows(const CVPI::TextureBox& strip) const {
  // With a height of 1000, a strip at top 960 that is 64 rows high gives 40; a strip at top 1024
  // clamps to 0.
  return static_cast<int32_t>(std::clamp<int64_t>(
      height_ - static_cast<int64_t>(strip.textureRect.top), 0, strip.textureRect.Height()));
}

bool EnhancedTextures::LoadCached(CVPI::TextureBox& strip) const {
  return StripPipeline::LoadCached(strip, pipeline_.PixelFormat().bitDepth);
}

bool EnhancedTextures::Store(const CVPI::TextureBox& strip, const uint8_t* bytes,
                             uint64_t length) const {
  return pipeline_.Cache().Write(strip.cachePath, bytes, length);
}
