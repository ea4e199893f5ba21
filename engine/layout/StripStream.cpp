/*
 * Feeds a drawer strip by strip from one decoder that it owns. Open picks the strips in the crop
 * that have neither pixels nor a cache file of the right size, and records their indices in made_.
 * It then arranges the decoder's column cuts and sampling before opening it, and starts a
 * read-ahead over them. Take and TakeSampled must come in made_ order, and Makes tells whether an
 * index is next. Each builds a colour-matched strip, or only its sampled pixels, from the next
 * region.
 */
#include "engine/layout/StripStream.h"

#include <algorithm>
#include <utility>

#include "engine/core/ErrorDetail.h"
#include "engine/layout/StripCache.h"

StripStream::StripStream(PageInfo& page, const LayoutInfo& image, std::string sourcePath,
                         StripPipeline::Format format, JobContext& context)
    : pipeline_(page, image, sourcePath, format, context), decoder_(std::move(sourcePath)) {}

bool StripStream::Open(const std::vector<CVPI::TextureBox>& strips, int32_t cropTop,
                       int32_t cropBottom, const Sampler& sampler) {
  // Destroying the old reader first joins its thread, so no read is still using decoder_ while it
  // is arranged again.
  reader_.reset();
  made_.clear();
  cursor_ = 0;
  std::vector<CVPI::TextureBox> list;
  for (const size_t i : StripPipeline::StripsToPrepare(strips, cropTop, cropBottom)) {
    // A strip already in the cache is drawn from there.
    if (StripCache::HasSize(strips[i].cachePath, pipeline_.StripBytes(strips[i]))) continue;
    made_.push_back(i);
    list.push_back(strips[i]);
  }
  StripPipeline::ArrangeDecoder(decoder_, strips);
  // Both arrangements go to the decoder before Open, while it is not yet used.
  if (sampler) ArrangeSampling(list, sampler);
  if (!decoder_.Open(pipeline_.PixelFormat().bitDepth)) {
    LogErrorReason(ErrorCode::kDrawing, decoder_.FailureReason());
    return false;
  }
  reader_ = std::make_unique<StripReadAhead>(pipeline_, decoder_, std::move(list));
  return true;
}

void StripStream::ArrangeSampling(const std::vector<CVPI::TextureBox>& strips,
                                  const Sampler& sampler) {
  std::vector<int32_t> columns;
  std::vector<int32_t> rows;
  StripSampling sampling;
  for (const CVPI::TextureBox& strip : strips) {
    bool turned = false;
    // A strip drawn whole needs all of its pixels.
    if (!sampler(strip, sampling, turned)) return;
    if (sampling.columns.empty() || sampling.rows.empty()) continue;
    pipeline_.SampledSources(strip, sampling, turned, columns, rows);
  }
  // SampledSources appends unordered values with repeats. AxisOffsets looks up the decoder's kept
  // lists with lower_bound, so the values are sorted and made unique.
  const auto tidy = [](std::vector<int32_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  tidy(columns);
  tidy(rows);
  decoder_.SetSampling(std::move(columns), std::move(rows));
}

bool StripStream::Makes(size_t index) const {
  return cursor_ < made_.size() && made_[cursor_] == index;
}

bool StripStream::NextRegion(size_t index, StripPipeline::Region& region) {
  // An index other than the next made_ entry is refused without moving the cursor, so the
  // read-ahead stays in step.
  if (!reader_ || cursor_ >= made_.size() || made_[cursor_] != index) return false;
  ++cursor_;
  if (reader_->Next(region)) return true;
  if (!decoder_.FailureReason().empty())
    LogErrorReason(ErrorCode::kDrawing, decoder_.FailureReason());
  return false;
}

bool StripStream::Take(size_t index, const CVPI::TextureBox& strip,
                       std::unique_ptr<uint8_t[]>& pixels) {
  pixels.reset();
  StripPipeline::Region region;
  if (!NextRegion(index, region)) return false;
  // No pixels and not sampled means there is nothing to read: the strip is cached, empty or
  // outside the file. pixels stays null.
  if (!region.pixels && !region.sampled) return true;  // nothing of the photograph to show
  pixels = pipeline_.Build(strip, region, true);
  return pixels != nullptr;
}

bool StripStream::TakeSampled(size_t index, const CVPI::TextureBox& strip,
                              const StripSampling& sampling, bool turned,
                              std::unique_ptr<CI::CImageData>& pixels) {
  pixels.reset();
  StripPipeline::Region region;
  if (!NextRegion(index, region)) return false;
  // A sampled region that kept nothing still goes to BuildSampled, which gives zeros.
  if ((!region.pixels && !region.sampled) || sampling.columns.empty() || sampling.rows.empty())
    return true;
  pixels = pipeline_.BuildSampled(strip, region, true, sampling, turned);
  return pixels != nullptr;
}
