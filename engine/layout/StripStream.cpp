#include "engine/layout/StripStream.h"

#include <utility>

#include "engine/core/ErrorDetail.h"
#include "engine/layout/StripCache.h"

StripStream::StripStream(PageInfo& page, const LayoutInfo& image, std::string sourcePath,
                         StripPipeline::Format format, JobContext& context)
    : pipeline_(page, image, sourcePath, format, context), decoder_(std::move(sourcePath)) {}

bool StripStream::Open(const std::vector<CVPI::TextureBox>& strips, int32_t cropTop,
                       int32_t cropBottom) {
  reader_.reset();
  made_.clear();
  cursor_ = 0;
  StripPipeline::ArrangeDecoder(decoder_, strips);
  if (!decoder_.Open(pipeline_.PixelFormat().bitDepth)) {
    LogErrorReason(ErrorCode::kDrawing, decoder_.FailureReason());
    return false;
  }
  std::vector<CVPI::TextureBox> list;
  for (const size_t i : StripPipeline::StripsToPrepare(strips, cropTop, cropBottom)) {
    // A strip already in the cache is drawn from there.
    if (StripCache::HasSize(strips[i].cachePath, pipeline_.StripBytes(strips[i]))) continue;
    made_.push_back(i);
    list.push_back(strips[i]);
  }
  reader_ = std::make_unique<StripReadAhead>(pipeline_, decoder_, std::move(list));
  return true;
}

bool StripStream::Makes(size_t index) const {
  return cursor_ < made_.size() && made_[cursor_] == index;
}

bool StripStream::NextRegion(size_t index, StripPipeline::Region& region) {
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
  if (!region.pixels) return true;  // nothing of the photograph to show
  pixels = pipeline_.Build(strip, region, true);
  return pixels != nullptr;
}

bool StripStream::TakeSampled(size_t index, const CVPI::TextureBox& strip,
                              const StripSampling& sampling, bool turned,
                              std::unique_ptr<CI::CImageData>& pixels) {
  pixels.reset();
  StripPipeline::Region region;
  if (!NextRegion(index, region)) return false;
  if (!region.pixels || sampling.columns.empty() || sampling.rows.empty()) return true;
  pixels = pipeline_.BuildSampled(strip, region, true, sampling, turned);
  return pixels != nullptr;
}
