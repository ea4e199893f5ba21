// Fuzzes the page-document readers: the bytes are parsed as a page
// document, its placed photographs checked and screened, and read by the reader its layout type
// picks, then laid out for a thumbnail (layout, colour, trimming, rotations and gallery-wrap values
// all come from the input).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/JobContext.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/layout/IPageLayouter.h"
#include "engine/layout/ImageInfoGetter.h"
#include "engine/layout/PageInfo.h"
#include "engine/layout/PageInfoGetter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JsonParameter document;
  if (document.Parse(std::string_view(reinterpret_cast<const char*>(data), size)) != 0) return 0;
  const int layoutType = document.GetInt(JKEY_PAGE_LAYOUT_TYPE);
  const std::optional<PageColorType> colorType =
      PageColorTypeFromNumber(document.GetInt(JKEY_PAGE_COLOR_TYPE));
  if (!PageLayoutType::IsKnown(layoutType) || !colorType) return 0;
  std::string fault;
  if (ScreenPlacedPhotographs(document, {}, fault) != PlacementCheck::kOk) return 0;
  PageInfo page(layoutType, *colorType);
  auto reader = CreatePageInfoGetter(layoutType);
  if (!reader || reader->ReadPage(document, &page) != 0) return 0;
  if (page.galleryWrap)
    page.galleryWrap->pieces = GalleryWrapImageInfoGetter::ComputePieces(*page.galleryWrap);
  QuietJobContext quiet;
  auto layouter = CreatePageLayouter(layoutType, quiet);
  const double longer =
      page.paper.Width() > page.paper.Height() ? page.paper.Width() : page.paper.Height();
  if (layouter && longer > 0) {
    (void)layouter->Init(&page, false, 300.0 / longer, page.landscape, false);
    (void)layouter->GetImageRects();
  }
  return 0;
}
