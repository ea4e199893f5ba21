/*
 * Stores an image in a raw file as vertical column bands. Each band, a range of columns, is
 * written as one contiguous block of all its rows, and the blocks follow one another from left to
 * right. ColumnBandLayout computes where a band row lies and reads any rectangle back by stitching
 * together the bands it crosses. ColumnBandSink takes full-width rows, top first, and scatters
 * each batch of complete rows into the bands.
 */
#include "engine/image/ColumnBandFile.h"

#include <algorithm>
#include <cstring>

#include "engine/image/CVTanuFile.h"

ColumnBandLayout::ColumnBandLayout(int32_t width, int32_t height, uint32_t bytesPerPixel,
                                   const std::vector<int32_t>& cuts)
    : width_(width), height_(height), bpp_(bytesPerPixel) {
  // Band 0 always starts at column 0. Cuts are sorted, and duplicates, zero and any cut at or past
  // the width are dropped; width 100 with cuts {60, 30, 30, 120} gives starts {0, 30, 60}.
  starts_.push_back(0);
  std::vector<int32_t> sorted = cuts;
  std::sort(sorted.begin(), sorted.end());
  for (const int32_t c : sorted)
    if (c > starts_.back() && c < width) starts_.push_back(c);
}

int32_t ColumnBandLayout::BandEnd(size_t band) const {
  return band + 1 < starts_.size() ? starts_[band + 1] : width_;
}

uint64_t ColumnBandLayout::Offset(size_t band, int32_t row) const {
  const auto w = static_cast<uint64_t>(BandEnd(band) - starts_[band]);
  // Every band before this one holds height rows, and together those bands span starts[band]
  // columns. With height 50, 4 bytes a pixel, band 1 covering 30..60 and row 2, the offset is
  // (50×30 + 2×30)×4 = 6240.
  return (static_cast<uint64_t>(height_) * static_cast<uint64_t>(starts_[band]) +
          static_cast<uint64_t>(row) * w) *
         bpp_;
}

bool ColumnBandLayout::Read(CI::CVTanuFileIn& in, const CVPI::Rect& rect, uint8_t* out) const {
  // Rows are clipped to the image height; rows is zero or negative when the rectangle starts at or
  // below that height.
  const int32_t rows = std::min(rect.bottom, height_) - rect.top;
  const uint64_t outRow = static_cast<uint64_t>(rect.right - rect.left) * bpp_;
  std::vector<uint8_t> part;
  for (size_t b = 0; b < starts_.size() && rows > 0; ++b) {
    const int32_t left = std::max(rect.left, starts_[b]);
    const int32_t right = std::min(rect.right, BandEnd(b));
    if (left >= right) continue;
    const uint64_t bandRow = static_cast<uint64_t>(BandEnd(b) - starts_[b]) * bpp_;
    const uint64_t bytes = bandRow * static_cast<uint64_t>(rows);
    if (bytes > UINT32_MAX) return false;
    // A rectangle that is this whole band lands as it is read.
    const bool whole = left == starts_[b] && right == BandEnd(b) && bandRow == outRow;
    uint8_t* target = out;
    if (!whole) {
      part.resize(bytes);
      target = part.data();
    }
    // Each band read covers the band's full width for the rectangle's rows; only the overlapping
    // columns are then copied out.
    if (!in.ReadAt(Offset(b, rect.top), target, static_cast<uint32_t>(bytes))) return false;
    if (in.LastReadCount() < bytes) {
      // Bytes past the end of the file read as zeros.
      std::memset(target + in.LastReadCount(), 0, bytes - in.LastReadCount());
    }
    if (whole) continue;
    const uint64_t skip = static_cast<uint64_t>(left - starts_[b]) * bpp_;
    const uint64_t at = static_cast<uint64_t>(left - rect.left) * bpp_;
    const uint64_t count = static_cast<uint64_t>(right - left) * bpp_;
    for (int32_t y = 0; y < rows; ++y) {
      std::memcpy(out + outRow * static_cast<uint64_t>(y) + at,
                  part.data() + bandRow * static_cast<uint64_t>(y) + skip, count);
    }
  }
  // Rows past the height hold no pixels.
  const int32_t all = rect.bottom - rect.top;
  const int32_t kept = std::max(rows, 0);
  if (all > kept) {
    std::memset(out + outRow * static_cast<uint64_t>(kept), 0,
                outRow * static_cast<uint64_t>(all - kept));
  }
  return true;
}

ColumnBandSink::ColumnBandSink(const ColumnBandLayout& layout, CI::CVTanuFileOut& file)
    : layout_(layout), file_(file) {}

uint8_t* ColumnBandSink::Reserve(size_t bytes) {
  // The buffer only grows, and rows not yet written stay at its front.
  if (rows_.size() < pending_ + bytes) rows_.resize(pending_ + bytes);
  return rows_.data() + pending_;
}

bool ColumnBandSink::Commit(size_t bytes) {
  if (pending_ + bytes > rows_.size()) return false;
  pending_ += bytes;
  const uint64_t rowBytes = static_cast<uint64_t>(layout_.Width()) * layout_.BytesPerPixel();
  const auto rows = static_cast<int32_t>(std::min<uint64_t>(
      pending_ / rowBytes, static_cast<uint64_t>(std::max(0, layout_.Height() - nextRow_))));
  if (rows == 0) {
    // Rows past the height (none are expected) are dropped.
    if (nextRow_ >= layout_.Height()) pending_ = 0;
    return true;
  }
  for (size_t b = 0; b < layout_.BandCount(); ++b) {
    const uint64_t skip = static_cast<uint64_t>(layout_.BandStart(b)) * layout_.BytesPerPixel();
    const uint64_t count =
        static_cast<uint64_t>(layout_.BandEnd(b) - layout_.BandStart(b)) * layout_.BytesPerPixel();
    const uint64_t total = count * static_cast<uint64_t>(rows);
    if (total > UINT32_MAX) return false;
    gathered_.resize(total);
    for (int32_t y = 0; y < rows; ++y) {
      std::memcpy(gathered_.data() + count * static_cast<uint64_t>(y),
                  rows_.data() + rowBytes * static_cast<uint64_t>(y) + skip, count);
    }
    // Each band's slice of the batch is gathered into one block and written at the band's offset
    // for nextRow_.
    if (!file_.WriteAt(layout_.Offset(b, nextRow_), gathered_.data(),
                       static_cast<uint32_t>(total))) {
      return false;
    }
  }
  nextRow_ += rows;
  // A part row stays for the next commit.
  const uint64_t used = rowBytes * static_cast<uint64_t>(rows);
  std::memmove(rows_.data(), rows_.data() + used, pending_ - used);
  pending_ -= used;
  return true;
}
