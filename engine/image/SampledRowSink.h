// Keeps only some rows and columns of a decoder's output: rows arrive
// whole, top first, `width` pixels of `bytesPerPixel` bytes each; of row y
// only the rows listed in `rows` pass, and of those only the pixels of the
// columns listed in `columns`, packed in that order, into the target sink.
// The print uses it to keep the pixels a device samples of a photograph
// that has more than the page shows. A decoder that leaves the other pixels
// out itself (KeepOnly) hands over only the kept ones, which then pass
// straight on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/image/LoaderBandDecoder.h"

class SampledRowSink : public LoaderPixelSink {
 public:
  // columns and rows ascending, inside the image; the target outlives the
  // sink.
  SampledRowSink(int32_t width, uint32_t bytesPerPixel, std::vector<int32_t> columns,
                 std::vector<int32_t> rows, LoaderPixelSink& target);
  const LoaderSampling* KeepOnly() override;
  uint8_t* Reserve(size_t bytes) override;
  // Passes every whole row received so far on (the kept ones, gathered).
  bool Commit(size_t bytes) override;

 private:
  uint64_t rowBytes_;
  uint32_t bpp_;
  LoaderSampling kept_;
  bool picked_ = false;  // the decoder hands over only the kept pixels
  LoaderPixelSink& target_;
  std::vector<uint8_t> received_;  // rows received and not yet passed on, then the reservation
  size_t pending_ = 0;             // bytes of received_ filled
  int32_t nextRow_ = 0;            // source row of received_'s first byte
  size_t nextKept_ = 0;            // index in rows_ of the next row to keep
};
