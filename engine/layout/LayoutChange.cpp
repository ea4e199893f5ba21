/*
 * Builds a page thumbnail for the "CreateThumbnail" command. CreateThumbnail prepares the page,
 * converts flat colours for enhanced types, scales virtual-paper geometry and computes the scale.
 * DrawThumbnail then renders into pixels_ through the memory drawer, PostProcess colour-converts
 * non-enhanced types, and WriteThumbnail stores the raw bytes. pixels_, width_ and height_ carry
 * the image from step to step, so the calls must run in this order.
 */
#include "engine/layout/LayoutChange.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/UtilImpl.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/ImageRep.h"
#include "engine/image/PixelFilters.h"
#include "engine/layout/GDIDrawer.h"
#include "engine/layout/IPageLayouter.h"
#include "engine/tone/ColorChangeHelpers.h"
#include "engine/tone/TONRApply.h"
#include "platform/files/TempFiles.h"

namespace {

// One ARGB pixel [255, R, G, B] matched for display; the colour unchanged
// when the match fails.
int32_t MatchForDisplay(const JsonParameter& document, int32_t color) {
  // Runs one opaque pixel through the display match and reads its R, G, B bytes back as 0xRRGGBB.
  CI::ImageRep pixel;
  auto data = std::make_unique<CI::CImageData>(4u);
  const CVPI::Color c(color);
  const uint8_t argb[4] = {255, c.Red(), c.Green(), c.Blue()};
  std::memcpy(data->Data(), argb, 4);
  pixel.SetInfo(std::make_unique<CI::TImageInfo>(1, 1, 8, 4, CI::TImageInfo::kLayoutARGB));
  pixel.SetPixels(std::move(data));
  if (MatchThumbnailForDisplay(document, pixel) != 0) return color;
  const uint8_t* p = pixel.GetPixels()->Data();
  return (p[1] << 16) | (p[2] << 8) | p[3];
}

std::string FolderOf(const std::string& path) {
  // "/a/b/c.raw" gives "/a/b/"; a path without a slash gives "./".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

void LayoutChange::ConvertFlatColorsForDisplay(const JsonParameter& document) {
  // Failures leave the colour as it was and must not leave an error code
  // in a successful reply.
  const uint32_t before = ReadErrorDetail();
  // The wrap's side colour is converted only when no page background is printed.
  if (page_->printBackground) {
    page_->backgroundColor = MatchForDisplay(document, page_->backgroundColor);
  } else if (page_->galleryWrap) {
    page_->galleryWrap->sideColor = MatchForDisplay(document, page_->galleryWrap->sideColor);
  }
  if (page_->printFrameLines)
    page_->frameLineColor = MatchForDisplay(document, page_->frameLineColor);
  if (before == 0) ClearErrorDetail();
}

void LayoutChange::ApplyVirtualPaper() {
  // Needs a positive paper width; a non-finite or non-positive ratio also leaves the page
  // unchanged.
  if (!page_->virtualPaper || !(page_->paper.Width() > 0)) return;
  // Example: paper 3600 wide and a virtual rectangle 1800 wide give d = 0.5.
  const double d = page_->virtualPaperRect.Width() / page_->paper.Width();
  if (!std::isfinite(d) || !(d > 0)) return;
  CVPI::GLRect& m = page_->pageMargins;
  const CVPI::GLRect& off = page_->virtualPaperOffset;
  m = {d * m.left - off.left, d * m.top - off.top, d * m.right - off.left, d * m.bottom - off.top};
  // Photographs are scaled with the page as a whole (position and size).
  for (LayoutInfo& image : page_->images) {
    CVPI::GLRect& l = image.location;
    l = {l.left * d, l.top * d, l.right * d, l.bottom * d};
  }
}

bool LayoutChange::DrawThumbnail(const JsonParameter& document) {
  QuietJobContext quiet;
  std::unique_ptr<IPageLayouter> layouter = CreatePageLayouter(page_->layoutType, quiet);
  // Init uses scale_, which ThumbnailGeometry has set, so ApplyVirtualPaper and the geometry step
  // must come first.
  if (!layouter || !layouter->Init(page_.get(), false, scale_, page_->landscape, false))
    return false;
  // The bitmap is exactly the layouter's page.
  width_ = layouter->GetPageWidth();
  height_ = layouter->GetPageHeight();
  const uint64_t bytes = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * 4u;
  try {
    // White, opaque start (every byte 0xFF); a failed allocation returns false instead of
    // throwing.
    pixels_.assign(bytes, 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  IDrawer* drawer = Drawer();
  if (drawer == nullptr || !drawer->DrawPage(*layouter, pixels_.data(), bytes, quiet)) return false;
  // R, G, B, A -> A, R, G, B.
  for (uint64_t i = 0; i < bytes; i += 4) {
    uint8_t* p = &pixels_[i];
    const uint8_t a = p[3];
    p[3] = p[2];
    p[2] = p[1];
    p[1] = p[0];
    p[0] = a;
  }
  (void)document;
  return true;
}

bool LayoutChange::PostProcess(const std::string& pagePath, const JsonParameter& document) {
  if (!page_->colorSettings) return false;
  const PageColorType colorType = page_->colorSettings->colorType;
  // Enhanced types skip this step and keep the drawn pixels.
  if (IsEnhanced(colorType)) return true;
  CI::ImageRep image;
  image.SetInfo(
      std::make_unique<CI::TImageInfo>(width_, height_, 8, 4, CI::TImageInfo::kLayoutARGB));
  {
    auto owned = std::make_unique<CI::CImageData>(static_cast<uint32_t>(pixels_.size()));
    if (owned->Data() == nullptr) return false;
    std::memcpy(owned->Data(), pixels_.data(), pixels_.size());
    image.SetPixels(std::move(owned));
  }
  bool ok = true;
  switch (colorType) {
    case PageColorType::kTONR: {
      JsonParameter again;
      // TONR reloads the page document from its path, converts to grey first and then applies
      // TONR.
      if (again.LoadFile(pagePath) != 0) return false;
      CI::PixelFilters(false).GrayScale(image.GetPixels()->Data(), width_, height_);
      ok = ApplyTONR(again, image) == 0;
      break;
    }
    case PageColorType::kGrayscale:
      CI::PixelFilters(false).GrayScale(image.GetPixels()->Data(), width_, height_);
      break;
    case PageColorType::kDriverManaged: ok = MatchThumbnailForDisplay(document, image) == 0; break;
    case PageColorType::kProfileManaged: ok = MatchThumbnailForProof(document, image) == 0; break;
    // Any other colour type fails the thumbnail.
    default: return false;
  }
  // The result is copied back only if it is at least as long as pixels_.
  if (!ok || image.GetPixels() == nullptr || image.GetPixels()->Length() < pixels_.size())
    return false;
  std::memcpy(pixels_.data(), image.GetPixels()->Data(), pixels_.size());
  return true;
}

bool LayoutChange::WriteThumbnail() const {
  // Larger buffers are refused because Write takes a 32-bit length.
  if (thumbnailPath_.empty() || pixels_.empty() || pixels_.size() > 0xFFFFFFFFu) return false;
  // Written next to the destination and renamed over it, so a reader never
  // sees a partly written thumbnail and a failure leaves no file behind.
  const std::string temp = platform::CreateUniqueFile(FolderOf(thumbnailPath_), ".thumb");
  if (temp.empty()) return false;
  CI::CVTanuFileOut out;
  bool ok = out.Open(temp) && out.Write(pixels_.data(), static_cast<uint32_t>(pixels_.size()));
  // Close is called even after a failed write, so the file is always closed.
  ok = out.Close() && ok;
  std::error_code ec;
  if (ok) {
    // Readable like the engine's other output files (the unique file was
    // created private).
    std::filesystem::permissions(
        temp,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
            std::filesystem::perms::group_read | std::filesystem::perms::others_read,
        ec);
    std::filesystem::rename(temp, thumbnailPath_, ec);
    ok = !ec;
  }
  // On any failure the temporary file is removed; the destination is left as it was.
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

int32_t LayoutChange::CreateThumbnail(JsonParameter& request) {
  const std::string pagePath = request.GetString(JKEY_PAGE_JSON_PATH);
  JsonParameter document;
  const int prepared = PreparePage(pagePath, document);
  // The thumbnail path goes into the reply whenever it is set, on failure too.
  const auto finish = [&](int32_t result) {
    if (!thumbnailPath_.empty()) request.AddString(JKEY_DST_RAW_IMAGE_PATH, thumbnailPath_);
    return result;
  };
  if (prepared != 0) return finish(-1);
  if (Drawer() == nullptr) {
    RaiseErrorDetail(ErrorCode::kDrawing);
    return finish(-1);
  }
  if (IsEnhanced(page_->colorSettings->colorType)) ConvertFlatColorsForDisplay(document);
  ApplyVirtualPaper();
  int32_t w = 0;
  int32_t h = 0;
  // Sets scale_ from the paper size and thumbnailSize_; failure is a page-preparation error.
  if (!ThumbnailGeometry(page_->paper.Width(), page_->paper.Height(), thumbnailSize_, scale_, w,
                         h)) {
    RaiseErrorDetail(ErrorCode::kPagePreparation);
    return finish(-1);
  }
  if (!DrawThumbnail(document) || !PostProcess(pagePath, document) || !WriteThumbnail()) {
    RaiseErrorDetail(ErrorCode::kDrawing);
    // The pixels are dropped on failure so that no partial image stays in memory.
    pixels_.clear();
    return finish(-1);
  }
  request.AddNumber(JKEY_RAW_MAX_SIZE, thumbnailSize_);
  request.AddNumber(JKEY_RAW_IMAGE_WIDTH, width_);
  request.AddNumber(JKEY_RAW_IMAGE_HEIGHT, height_);
  return finish(0);
}

namespace {

int32_t CreateThumbnailCallback(IPublicFunction& command, JsonParameter& doc) {
  // Only a LayoutChange can run this command; any other object raises a drawing error.
  auto* self = dynamic_cast<LayoutChange*>(&command);
  if (self == nullptr) {
    RaiseErrorDetail(ErrorCode::kDrawing);
    return -1;
  }
  return self->CreateThumbnail(doc);
}

std::unique_ptr<IPublicFunction> MakeLayoutChange(const std::string& name,
                                                  CommandCallback callback) {
  return std::make_unique<LayoutChange>(name, callback);
}

}  // namespace

void RegisterLayoutCommands() {
  // "CreateThumbnail" is routed to the callback, the family is made by MakeLayoutChange, and
  // drawers come from NewMemoryDrawer.
  RegisterCommandCallback("CreateThumbnail", &CreateThumbnailCallback);
  RegisterFamilyFactory(CommandFamily::LayoutChange, &MakeLayoutChange);
  CVPI::SetDrawerFactory(&NewMemoryDrawer);
}
