#include "engine/layout/StripReadAhead.h"

#include <exception>
#include <utility>

StripReadAhead::StripReadAhead(const StripPipeline& pipeline, CI::ImageRegionDecoder& decoder,
                               std::vector<CVPI::TextureBox> strips)
    : pipeline_(pipeline), decoder_(decoder), strips_(std::move(strips)) {}

StripReadAhead::~StripReadAhead() {
  if (reading_.valid()) reading_.wait();
}

void StripReadAhead::StartReading(size_t index) {
  try {
    reading_ = std::async(std::launch::async, [this, index] {
      return pipeline_.ReadRegion(decoder_, strips_[index], ahead_);
    });
  } catch (const std::exception&) {
    // No thread to spare: the strip is read when it is asked for.
  }
}

bool StripReadAhead::Next(StripPipeline::Region& region) {
  if (next_ >= strips_.size()) return false;
  const size_t index = next_++;
  bool read = false;
  if (reading_.valid()) {
    read = reading_.get();
    region = std::move(ahead_);
  } else {
    read = pipeline_.ReadRegion(decoder_, strips_[index], region);
  }
  ahead_ = StripPipeline::Region();
  if (read && next_ < strips_.size()) StartReading(next_);
  return read;
}
