/*
 * Draws a thumbnail band in three steps: the base drawer's band work, an optional background fill,
 * then the layouter's own drawing, with pixel work done by a GDIImageDrawer.
 */
#include "engine/layout/GDIDrawer.h"

#include <algorithm>
#include <new>

#include "engine/layout/GDIImageDrawer.h"
#include "engine/layout/IPageLayouter.h"

bool GDIDrawer::DrawBand(IPageLayouter& layouter, const CVPI::GLRect& band, uint8_t* bandPixels,
                         JobContext& context) {
  // A failure in the base step stops the band before any fill.
  if (!AbsDrawer::DrawBand(layouter, band, bandPixels, context)) return false;
  if (layouter.IsPrintBackground()) {
    CVPI::GLRect fill = band;
    // When photograph positions are not relative to the printable area, the background covers only
    // the part of the band inside the printable rectangle.
    if (!layouter.IsRelativeToPrintable()) {
      const CVPI::GLRect p = layouter.GetPrintableRect();
      fill = {std::max(band.left, p.left), std::max(band.top, p.top), std::min(band.right, p.right),
              std::min(band.bottom, p.bottom)};
    }
    if (!fill.IsEmpty() &&
        !ImageDrawer()->FillRect(fill, band, layouter.GetBackgroundColor(), bandPixels)) {
      return false;
    }
  }
  // The layouter draws after the fill, so frames and photographs land over the background.
  return layouter.DrawBand(band, bandPixels);
}

std::unique_ptr<IImageDrawer> GDIDrawer::CreateImageDrawer() {
  return std::make_unique<GDIImageDrawer>();
}

IDrawer* NewMemoryDrawer() { return new (std::nothrow) GDIDrawer(); }
