// Layouter of layout types 0, 1 and 3: photographs placed from the page
// margins (type 0 from the paper edge, types 1 and 3 from the printable
// area), drawn in page order.
#pragma once

#include "engine/layout/AbsPageLayouter.h"

class StandardPageLayouter : public AbsPageLayouter {
 public:
  using AbsPageLayouter::AbsPageLayouter;
  bool Init(PageInfo* page, bool relative, double scale, bool landscape,
            bool useDeviceArea) override;
  bool DrawBand(const CVPI::GLRect& band, uint8_t* bandPixels) override;

 protected:
  // Steps 1-3 shared with the gallery-wrap layouter: page size and the
  // printer margins (rounded) in layout pixels. False for an unusable
  // scale or size.
  bool InitPageSize(PageInfo* page, bool relative, double scale, bool landscape, bool useDeviceArea,
                    CVPI::GLRect& printerMargins);
};
