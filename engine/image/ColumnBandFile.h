// A decoded photograph's raw file laid out in bands of whole columns
// instead of rows: the columns are cut at given positions and each band
// holds all its rows one after the other, band after band (row y of the
// band starting at column c0, w columns wide, lies at
// (height x c0 + y x w) x bytes per pixel). A rectangle that is one whole
// band is then one read, where the row layout needs one read per row: the
// layout for a photograph that is read in columns (a turned photograph's
// strips).
//
// ColumnBandSink takes the decoder's rows, top first, and writes them into
// such a file; ColumnBandLayout reads rectangles back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/image/LoaderBandDecoder.h"
#include "platform/geometry/Rect.h"

namespace CI {
class CVTanuFileIn;
class CVTanuFileOut;
}  // namespace CI

class ColumnBandLayout {
 public:
  // cuts: columns inside (0, width) where a band ends and the next begins;
  // others and repeats are dropped.
  ColumnBandLayout(int32_t width, int32_t height, uint32_t bytesPerPixel,
                   const std::vector<int32_t>& cuts);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t BytesPerPixel() const { return bpp_; }
  size_t BandCount() const { return starts_.size(); }
  int32_t BandStart(size_t band) const { return starts_[band]; }
  int32_t BandEnd(size_t band) const;
  // Byte offset of row `row` of a band.
  uint64_t Offset(size_t band, int32_t row) const;
  // The pixels of rect (inside the width, starting above the height), rows
  // packed; rows past the height read as zero, as do rows never written.
  // False when the file cannot be read.
  bool Read(CI::CVTanuFileIn& in, const CVPI::Rect& rect, uint8_t* out) const;

 private:
  int32_t width_;
  int32_t height_;
  uint32_t bpp_;
  std::vector<int32_t> starts_;  // first column of each band, ascending from 0
};

class ColumnBandSink : public LoaderPixelSink {
 public:
  // The layout and the open file outlive the sink.
  ColumnBandSink(const ColumnBandLayout& layout, CI::CVTanuFileOut& file);
  uint8_t* Reserve(size_t bytes) override;
  // Writes every whole row received so far into its bands.
  bool Commit(size_t bytes) override;

 private:
  const ColumnBandLayout& layout_;
  CI::CVTanuFileOut& file_;
  std::vector<uint8_t> rows_;      // rows received and not yet written, then the reservation
  size_t pending_ = 0;             // bytes of rows_ received
  std::vector<uint8_t> gathered_;  // one band's part of the rows, contiguous
  int32_t nextRow_ = 0;
};
