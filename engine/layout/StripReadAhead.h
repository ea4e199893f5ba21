// The source regions of a list of strips, read one after the other through
// a region decoder: while the caller works on one strip (matches, turns,
// stores or draws it), the next one is read on a second thread when a
// thread is to be had. The first read, which decodes the photograph into
// the decoder's temporary file unless it already is, runs alone.
#pragma once

#include <cstddef>
#include <future>
#include <vector>

#include "engine/layout/Geometry.h"
#include "engine/layout/StripPipeline.h"

namespace CI {
class ImageRegionDecoder;
}

class StripReadAhead {
 public:
  // The pipeline and the decoder outlive the object; strips are copied.
  StripReadAhead(const StripPipeline& pipeline, CI::ImageRegionDecoder& decoder,
                 std::vector<CVPI::TextureBox> strips);
  ~StripReadAhead();
  StripReadAhead(const StripReadAhead&) = delete;
  StripReadAhead& operator=(const StripReadAhead&) = delete;

  // The region of the next strip of the list (no pixels when the strip has
  // nothing to read, StripPipeline::ReadRegion); false when it could not be
  // read or the list is done.
  bool Next(StripPipeline::Region& region);

 private:
  void StartReading(size_t index);

  const StripPipeline& pipeline_;
  CI::ImageRegionDecoder& decoder_;
  std::vector<CVPI::TextureBox> strips_;
  size_t next_ = 0;
  StripPipeline::Region ahead_;
  // Declared last: a read in flight is joined before ahead_ goes away.
  std::future<bool> reading_;
};
