// Memory drawers: render a page laid out by an IPageLayouter into a 32-bit
// memory bitmap (thumbnails), band by band.
//
// Output bitmap: width x height pixels of the layouter's page size, 4 bytes
// per pixel in the byte order R, G, B, A, rows top first without padding;
// the caller pre-fills it with 0xFF. Bands are at most kBandRows rows.
//
// A drawer belongs to the command object that created it (never shared
// across commands). Progress and cancellation come from the JobContext the
// caller passes: a thumbnail passes one that never cancels, so a stale
// cancel request of a print job can never truncate it.
#pragma once

#include <cstdint>

#include "engine/core/JobContext.h"
#include "engine/layout/Geometry.h"

class IPageLayouter;

class IDrawer {
 public:
  static constexpr int32_t kBandRows = 240;

  virtual ~IDrawer() = default;
  // Prepares the drawer (creates its image drawer); false on failure.
  virtual bool Init() = 0;
  // Draws the whole page into `pixels` (outputBytes long, at least page
  // width x page height x 4). False when the layouter's size is not
  // positive, the buffer is too small, a band failed or the work was
  // cancelled; the rows not yet drawn then stay as they were.
  virtual bool DrawPage(IPageLayouter& layouter, uint8_t* pixels, uint64_t outputBytes,
                        JobContext& context) = 0;
  // Draws one band {0, first row, width, first row + rows} into its buffer.
  virtual bool DrawBand(IPageLayouter& layouter, const CVPI::GLRect& band, uint8_t* bandPixels,
                        JobContext& context) = 0;
};
