// The source regions of a list of strips, read one after the other through
// a region decoder: while the caller works on one strip (matches, turns,
// stores or draws it), the next one is read on a second thread when a
// thread is to be had (one thread for the whole list). The first read,
// which decodes the photograph into the decoder's temporary file unless it
// already is, runs alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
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
  // Asks the reading thread for strip `index`, starting the thread the
  // first time; false when no thread can be started.
  bool StartReading(size_t index);
  void ReadLoop();

  const StripPipeline& pipeline_;
  CI::ImageRegionDecoder& decoder_;
  std::vector<CVPI::TextureBox> strips_;
  size_t next_ = 0;

  // Between this thread and the reading thread, under mutex_: the strip
  // asked for, and its region and result once read.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;  // a read asked for and not yet taken
  bool done_ = false;   // that read has finished
  bool stop_ = false;
  size_t askedIndex_ = 0;
  bool readOk_ = false;
  StripPipeline::Region ahead_;
  // Declared last: joined (after stop_) before the members above go.
  std::thread reader_;
};
