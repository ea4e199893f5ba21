// Sees the rows of a decode into memory as they are finished, while the
// decode goes on, so that work which needs only finished rows (the gray
// copy of a photograph) overlaps with decoding instead of following it.
//
// Start is called once before decoding, on the thread that asked for the
// decode; Rows then follows for each run of finished rows, top to bottom,
// on whichever thread finished them, never on two threads at once. A
// loader that cannot report rows as it goes reports none: the observer then
// sees fewer rows than it was started for and its result is not used.
#pragma once

#include <cstdint>

namespace CI {

class CImageData;

class DecodedRowObserver {
 public:
  virtual ~DecodedRowObserver() = default;
  // The decode is about to start: the ICC profile describing the decoded
  // pixels and the output size (4 channels, 8 bits). False: the observer
  // wants no rows.
  virtual bool Start(const CImageData& profile, int32_t width, int32_t height) = 0;
  // The next `rows` output rows, packed, starting at row `firstRow`.
  virtual void Rows(const uint8_t* pixels, int32_t firstRow, int32_t rows) = 0;
};

}  // namespace CI
