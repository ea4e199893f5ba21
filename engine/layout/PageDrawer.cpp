/*
 * Implements the page preparation shared by the thumbnail and print commands. It reads and screens
 * the page document, builds the page model through a page reader and an image reader chosen by
 * layout type, and, when printing, checks that every photograph's colour-match steps can be built.
 * It also rewrites the background, frame-line and gallery-wrap side colours in the document. Which
 * conversion is used depends on IsPrinting() and on the printer's Adobe RGB flag, and that flag is
 * read as false while no page model exists, so these conversions belong after PreparePage.
 */
#include "engine/layout/PageDrawer.h"

#include <optional>

#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/layout/FlatColors.h"
#include "engine/layout/GDIDrawer.h"
#include "engine/layout/ImageInfoGetter.h"
#include "engine/layout/PageInfoGetter.h"
#include "engine/layout/PrintColorSteps.h"
#include "platform/files/FileSystem.h"

PageDrawer::~PageDrawer() = default;

IDrawer* PageDrawer::Drawer() {
  // A drawer that fails Init is discarded and nullptr is returned, so the next call tries again; a
  // drawer that succeeds is kept for the object's life.
  if (!drawer_) {
    std::unique_ptr<IDrawer> drawer(NewMemoryDrawer());
    if (!drawer || !drawer->Init()) return nullptr;
    drawer_ = std::move(drawer);
  }
  return drawer_.get();
}

int PageDrawer::ReadPageDocument(const std::string& path, JsonParameter& document) {
  // Clearing page_ first means that a failed read never leaves a model from an earlier page
  // behind.
  page_.reset();
  const auto cancelled = [this] { return PreparationCancelled(); };
  std::string text;
  const platform::ReadStatus status =
      platform::ReadRegularFile(path, kMaxPageDocumentBytes, text, cancelled);
  if (status != platform::ReadStatus::kOk) {
    // A cancelled read returns -1 without raising an error detail.
    if (status != platform::ReadStatus::kCancelled) {
      RaiseErrorDetail(ErrorCode::kPagePreparation,
                       "page document '" + path + "': " + platform::DescribeReadStatus(status));
    }
    return -1;
  }
  // The text ends at the first zero byte, as in a zero-filled buffer.
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  // Both a parse failure and a root that is not an object are rejected.
  if (document.Parse(text) != 0 || !document.IsObjectRoot()) {
    RaiseErrorDetail(ErrorCode::kPagePreparation,
                     "page document '" + path + "': not a JSON object");
    return -1;
  }
  // Releases the text's memory, since only the parsed document is used from here on.
  std::string().swap(text);
  std::string fault;
  // Screening may delete off-page photograph elements from `document` itself. A cancellation
  // returns -1 without an error detail.
  const PlacementCheck placed = ScreenPlacedPhotographs(document, cancelled, fault);
  if (placed != PlacementCheck::kOk) {
    if (placed == PlacementCheck::kInvalid) {
      RaiseErrorDetail(ErrorCode::kPagePreparation, "page document '" + path + "': " + fault);
    }
    return -1;
  }
  // These values are read before their types are checked; a missing or non-numeric member fails
  // just below without a detail, and PreparePage then raises the generic code.
  const int layoutType = document.GetInt(JKEY_PAGE_LAYOUT_TYPE);
  const std::optional<PageColorType> colorType =
      PageColorTypeFromNumber(document.GetInt(JKEY_PAGE_COLOR_TYPE));
  if (!document.IsNumber(JKEY_PAGE_LAYOUT_TYPE) || !PageLayoutType::IsKnown(layoutType)) return -1;
  if (!document.IsNumber(JKEY_PAGE_COLOR_TYPE) || !colorType) return -1;
  page_ = std::make_unique<PageInfo>(layoutType, *colorType);
  return 0;
}

int PageDrawer::PreparePage(const std::string& path, JsonParameter& document) {
  const auto fail = [] {
    RaiseErrorDetail(ErrorCode::kPagePreparation);
    return -1;
  };
  // Any failure here ends in fail(), which adds the bare page-preparation code.
  if (ReadPageDocument(path, document) != 0 || !page_) return fail();
  // Only thumbnails read JKEY_PAGE_THUMBNAIL; a document without that object fails even if the
  // rest of it is valid.
  if (!IsPrinting()) {
    JsonParameter thumbnail;
    if (!document.GetObject(JKEY_PAGE_THUMBNAIL, thumbnail)) return fail();
    thumbnailPath_ = thumbnail.GetString(JKEY_DST_RAW_IMAGE_PATH);
    thumbnailSize_ = thumbnail.GetInt(JKEY_RAW_MAX_SIZE);
  }
  // The page reader is chosen by layout type; an unknown type gives null, which fails.
  std::unique_ptr<IPageInfoGetter> reader = CreatePageInfoGetter(page_->layoutType);
  if (!reader || reader->ReadPage(document, page_.get()) != 0) return fail();
  std::unique_ptr<IImageInfoGetter> images = CreateImageInfoGetter(page_->layoutType, IsPrinting());
  double scale = 0;
  int32_t width = 0;
  int32_t height = 0;
  // A thumbnail scale is set only for a thumbnail on real paper whose geometry can be computed;
  // otherwise the images are read at the reader's default scale.
  if (images && !IsPrinting() && !page_->virtualPaper &&
      ThumbnailGeometry(page_->paper.Width(), page_->paper.Height(), thumbnailSize_, scale, width,
                        height)) {
    images->SetThumbnailScale(scale);
  }
  // Lets image reading stop when a print job is cancelled.
  if (images) images->SetCancelCheck([this] { return PreparationCancelled(); });
  // bitDepth_ is always 8 or 16, as SetBitDepth forces.
  if (!images || images->ReadImages(document, page_.get(), bitDepth_) != 0) return fail();
  if (IsPrinting() && !CheckProfiles()) return fail();
  return 0;
}

bool PageDrawer::CheckProfiles() const {
  // Each photograph's match steps are built only to see that they resolve, and are then discarded;
  // the first failure stops the check, and a page without photographs passes.
  if (!page_ || !page_->colorSettings) return false;
  for (const LayoutInfo& image : page_->images) {
    MatchStepList steps;
    if (!BuildPrintMatchSteps(*page_->colorSettings, *image.colorMatch, steps)) return false;
  }
  return true;
}

namespace {

// Converts the integer colour stored under `key` and writes it back; when conversion fails, the
// document is left unchanged and false is returned.
bool ConvertMember(JsonParameter& d, const char* key, bool printing, bool adobe) {
  const std::optional<int32_t> c = ConvertFlatColor(d, d.GetInt(key), printing, adobe);
  if (!c) return false;
  d.SetNumber(key, *c);
  return true;
}

}  // namespace

bool PageDrawer::ConvertBackgroundColor(JsonParameter& d) {
  // The background colour is converted only when the background is printed; otherwise the member
  // is left as it is and the call succeeds.
  if (!d.GetBool(JKEY_PAGE_PRINT_BACK)) return true;
  const bool adobe = page_ && page_->colorSettings && page_->colorSettings->printerInAdobeRGB;
  return ConvertMember(d, JKEY_PAGE_BACK_COLOR, IsPrinting(), adobe);
}

bool PageDrawer::ConvertFrameLineColor(JsonParameter& d) {
  if (!d.GetBool(JKEY_PAGE_PRINT_FRAME_LINE)) return true;
  const bool adobe = page_ && page_->colorSettings && page_->colorSettings->printerInAdobeRGB;
  return ConvertMember(d, JKEY_PAGE_FRAME_LINE_COLOR, IsPrinting(), adobe);
}

bool PageDrawer::ConvertWrapColor(JsonParameter& d) {
  // Only a gallery wrap of wrap type 1 has a side colour to convert; every other page succeeds
  // untouched.
  if (d.GetInt(JKEY_PAGE_LAYOUT_TYPE) != PageLayoutType::kGalleryWrap) return true;
  JsonParameter wrap;
  if (!d.GetObject(JKEY_GWRAP_VALUE, wrap) || wrap.GetInt(JKEY_GWRAP_WRAP_TYPE) != 1) return true;
  const bool adobe = page_ && page_->colorSettings && page_->colorSettings->printerInAdobeRGB;
  const std::optional<int32_t> c =
      ConvertFlatColor(d, wrap.GetInt(JKEY_GWRAP_BACK_COLOR), IsPrinting(), adobe);
  if (!c) return false;
  wrap.SetNumber(JKEY_GWRAP_BACK_COLOR, *c);
  // `wrap` is a separate object, so the whole wrap object must be stored back, or the converted
  // colour is lost.
  d.SetDocument(JKEY_GWRAP_VALUE, wrap);
  return true;
}
