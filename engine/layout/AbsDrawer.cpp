/*
 * Shared base for drawing a page into the caller's bitmap of 4 bytes per pixel. Init asks the
 * derived class once for its image drawer. DrawPage then walks the page in bands: each band is
 * cleared to 0xFF bytes, filled through the virtual DrawBand, and copied row by row into place,
 * with cancellation checked after each row.
 */
#include "engine/layout/AbsDrawer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/layout/IPageLayouter.h"

bool AbsDrawer::Init() {
  // The drawer is created only once; later calls keep the existing one.
  if (!imageDrawer_) imageDrawer_ = CreateImageDrawer();
  return imageDrawer_ != nullptr;
}

void AbsDrawer::Flush() {
  if (imageDrawer_) imageDrawer_->Flush();
}

bool AbsDrawer::DrawBand(IPageLayouter& layouter, const CVPI::GLRect&, uint8_t*, JobContext&) {
  if (!imageDrawer_) return false;
  layouter.SetImageDrawer(imageDrawer_.get());
  return true;
}

bool AbsDrawer::DrawPage(IPageLayouter& layouter, uint8_t* pixels, uint64_t outputBytes,
                         JobContext& context) {
  if (pixels == nullptr || !imageDrawer_) return false;
  const int64_t width = layouter.GetPageWidth();
  const int64_t height = layouter.GetPageHeight();
  if (width <= 0 || height <= 0) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(width) * 4u;
  // The bitmap must hold every row; for example, width 100 and height 50 need at least 20000
  // bytes.
  if (outputBytes < rowBytes * static_cast<uint64_t>(height)) return false;
  std::vector<uint8_t> band;
  try {
    band.resize(rowBytes * kBandRows);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t first = 0; first < height; first += kBandRows) {
    // The last band may be short: a height of 250 drawn in 100-row bands ends with a band of 50
    // rows.
    const int64_t rows = std::min<int64_t>(kBandRows, height - first);
    std::memset(band.data(), 0xFF, band.size());
    const CVPI::GLRect rect{0, static_cast<double>(first), static_cast<double>(width),
                            static_cast<double>(first + rows)};
    if (!DrawBand(layouter, rect, band.data(), context)) return false;
    for (int64_t r = 0; r < rows; ++r) {
      std::memcpy(pixels + static_cast<uint64_t>(first + r) * rowBytes,
                  band.data() + static_cast<uint64_t>(r) * rowBytes, rowBytes);
      if (context.IsCancelled()) return false;
    }
  }
  return true;
}
