// The strips of one photograph made while the page is printed, each once
// and in order, straight from the photograph: no strip cache files are
// written and read back. Open decodes the photograph into the region
// decoder's temporary file (the long step, taken while the page is
// prepared); Take then hands over each strip's pixels as the strip
// pipeline makes them (read, matched, turned, padded), the next strip
// being read on a second thread meanwhile.
//
// For pages whose strips are drawn once each: the enhanced colour types
// (three passes over cached strips) and gallery-wrap sides (which draw the
// strips again) keep the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/JobContext.h"
#include "engine/image/ImageRegionDecoder.h"
#include "engine/layout/Geometry.h"
#include "engine/layout/StripPipeline.h"
#include "engine/layout/StripReadAhead.h"

class LayoutInfo;
class PageInfo;

class StripStream {
 public:
  // As StripPipeline; page, image and context outlive the stream.
  StripStream(PageInfo& page, const LayoutInfo& image, std::string sourcePath,
              StripPipeline::Format format, JobContext& context);

  // Which pixels a sampling drawer will read of a strip (and whether it
  // turns it, TakeSampled's `turned`); false when it reads whole strips.
  using Sampler =
      std::function<bool(const CVPI::TextureBox& strip, StripSampling& sampling, bool& turned)>;

  // Decodes the photograph and chooses the strips to make: those that hold
  // rows [cropTop, cropBottom) and have neither pixels nor a cache file of
  // their size. With a sampler that samples every one of them, only the
  // rows and columns of the photograph their sampled strips read are
  // decoded (all of them when the page needs every pixel), and the strips
  // can only be taken sampled. False when the photograph cannot be
  // decoded.
  bool Open(const std::vector<CVPI::TextureBox>& strips, int32_t cropTop, int32_t cropBottom,
            const Sampler& sampler = nullptr);
  // Whether strip `index` of the list given to Open is the next one the
  // stream makes.
  bool Makes(size_t index) const;
  // The pixels of strip `index` (4 channels at the pipeline's depth, the
  // strip's size); none, and true, when the strip shows nothing of the
  // photograph. The strips the stream makes are asked for in order, each
  // once; false on a failure or out of order.
  bool Take(size_t index, const CVPI::TextureBox& strip, std::unique_ptr<uint8_t[]>& pixels);
  // The same, made of only the pixels a sampling drawer reads
  // (StripPipeline::BuildSampled); none, and true, when there are none.
  bool TakeSampled(size_t index, const CVPI::TextureBox& strip, const StripSampling& sampling,
                   bool turned, std::unique_ptr<CI::CImageData>& pixels);

 private:
  StripPipeline pipeline_;
  CI::ImageRegionDecoder decoder_;
  std::vector<size_t> made_;  // indices of the strips made, in order
  size_t cursor_ = 0;
  // Tells the decoder the rows and columns the sampled strips read.
  void ArrangeSampling(const std::vector<CVPI::TextureBox>& strips, const Sampler& sampler);
  // The next strip's region, in order; false on a failure or out of order.
  bool NextRegion(size_t index, StripPipeline::Region& region);

  // After the decoder: a read in flight ends before the decoder goes.
  std::unique_ptr<StripReadAhead> reader_;
};
