// The memory drawer of thumbnails: draws a page band by band (240 rows)
// into an R, G, B, A bitmap, with a GDIImageDrawer doing the pixel work on
// Cairo image surfaces over the band buffer.
#pragma once

#include "engine/layout/AbsDrawer.h"

class GDIDrawer : public AbsDrawer {
 public:
  // Background fill of the band, then the layouter's drawing.
  bool DrawBand(IPageLayouter& layouter, const CVPI::GLRect& band, uint8_t* bandPixels,
                JobContext& context) override;

 protected:
  std::unique_ptr<IImageDrawer> CreateImageDrawer() override;
};

// A new GDIDrawer, for the platform utilities' CreateDrawer.
IDrawer* NewMemoryDrawer();
