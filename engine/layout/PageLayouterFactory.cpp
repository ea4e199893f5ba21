/*
 * Maps a layout type to the layouter that draws it, with the same type numbers as the page
 * readers' factory.
 */
#include "engine/layout/GalleryWrapLayouter.h"
#include "engine/layout/IPageLayouter.h"
#include "engine/layout/StandardPageLayouter.h"

// The one table of page layouters, by layout type.
std::unique_ptr<IPageLayouter> CreatePageLayouter(int layoutType, JobContext& context) {
  // The three standard types share one layouter; any other type gives null, which the caller has
  // to check.
  switch (layoutType) {
    case PageLayoutType::kStandard:
    case PageLayoutType::kFromPrintable:
    case PageLayoutType::kFromPrintableAlt: return std::make_unique<StandardPageLayouter>(context);
    case PageLayoutType::kGalleryWrap: return std::make_unique<GalleryWrapLayouter>(context);
    default: return nullptr;
  }
}
