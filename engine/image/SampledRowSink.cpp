/*
 * Gathers the kept pixels of the kept rows from a decoder's stream, or passes data straight
 * through once KeepOnly has been called. Bytes are collected in received_ through Reserve and
 * Commit. Each Commit sends every finished kept row to the target in a single Reserve/Commit pair,
 * then moves any partial row to the front of the buffer.
 */
#include "engine/image/SampledRowSink.h"

#include <cstring>
#include <utility>

namespace {

// One row's kept pixels of N bytes, packed (a fixed-size copy per pixel).
template <size_t N>
void Gather(const uint8_t* row, const std::vector<int32_t>& columns, uint8_t* out) {
  for (const int32_t c : columns) {
    std::memcpy(out, row + static_cast<size_t>(c) * N, N);
    out += N;
  }
}

}  // namespace

SampledRowSink::SampledRowSink(int32_t width, uint32_t bytesPerPixel, std::vector<int32_t> columns,
                               std::vector<int32_t> rows, LoaderPixelSink& target)
    : rowBytes_(static_cast<uint64_t>(width > 0 ? width : 0) * bytesPerPixel),
      bpp_(bytesPerPixel),
      kept_{std::move(columns), std::move(rows)},
      target_(target) {}

const LoaderSampling* SampledRowSink::KeepOnly() {
  picked_ = true;
  return &kept_;
}

uint8_t* SampledRowSink::Reserve(size_t bytes) {
  // Until KeepOnly is called, received_ grows to hold pending_ + bytes, and the returned pointer
  // follows the bytes already held.
  if (picked_) return target_.Reserve(bytes);
  if (received_.size() < pending_ + bytes) received_.resize(pending_ + bytes);
  return received_.data() + pending_;
}

bool SampledRowSink::Commit(size_t bytes) {
  if (picked_) return target_.Commit(bytes);
  // Committing more than was reserved, or a zero row size, fails before any state changes.
  if (pending_ + bytes > received_.size() || rowBytes_ == 0) return false;
  pending_ += bytes;
  // Example: 100 pixels of 4 bytes make rowBytes_ 400, so pending_ 1000 gives whole 2. With rows
  // {1, 5} and nextRow_ 0, row 1 is sent now and row 5 waits. The 200 leftover bytes move to the
  // front and nextRow_ becomes 2.
  const uint64_t whole = pending_ / rowBytes_;
  // The kept rows among the whole rows received, passed on in one piece.
  size_t kept = 0;
  while (nextKept_ + kept < kept_.rows.size() &&
         static_cast<uint64_t>(kept_.rows[nextKept_ + kept] - nextRow_) < whole) {
    ++kept;
  }
  if (kept > 0) {
    const uint64_t outRow = static_cast<uint64_t>(kept_.columns.size()) * bpp_;
    uint8_t* out = target_.Reserve(outRow * kept);
    if (out == nullptr) return false;
    for (size_t k = 0; k < kept; ++k, out += outRow) {
      const uint8_t* row = received_.data() +
                           rowBytes_ * static_cast<uint64_t>(kept_.rows[nextKept_ + k] - nextRow_);
      // The usual pixel sizes get fixed-size copies. Any other size uses a copy of bpp_ bytes per
      // pixel.
      if (bpp_ == 4) {
        Gather<4>(row, kept_.columns, out);
      } else if (bpp_ == 8) {
        Gather<8>(row, kept_.columns, out);
      } else {
        for (size_t j = 0; j < kept_.columns.size(); ++j)
          std::memcpy(out + j * bpp_, row + static_cast<uint64_t>(kept_.columns[j]) * bpp_, bpp_);
      }
    }
    if (!target_.Commit(outRow * kept)) return false;
    // nextKept_ advances only after the target accepted the rows. A failed commit leaves the rows
    // counted as not yet sent.
    nextKept_ += kept;
  }
  // A part row stays for the next commit.
  const uint64_t used = rowBytes_ * whole;
  std::memmove(received_.data(), received_.data() + used, pending_ - used);
  pending_ -= used;
  nextRow_ += static_cast<int32_t>(whole);
  return true;
}
