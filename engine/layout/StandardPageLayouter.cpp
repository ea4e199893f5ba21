/*
 * Sets up the standard layouter's page geometry in layout pixels and draws its photographs band by
 * band. InitPageSize fixes the page size, printer margins, printable area and paper origin. Init
 * adds the page margins and, for a page relative to the printable area, shrinks everything by the
 * printer margins. DrawBand needs a successful Init and draws frame lines before the photographs
 * that cross the band.
 */
#include "engine/layout/StandardPageLayouter.h"

#include <algorithm>
#include <cmath>

namespace {
// Open intervals: ranges that only touch (a1 == b0) do not overlap.
bool Overlaps(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }
}  // namespace

bool StandardPageLayouter::InitPageSize(PageInfo* page, bool relative, double scale, bool landscape,
                                        bool useDeviceArea, CVPI::GLRect& pm) {
  if (page == nullptr || !CheckScale(scale)) return false;
  page_ = page;
  layoutType_ = page->layoutType;
  relative_ = relative;
  scale_ = scale;
  landscape_ = landscape;
  // Sizes in 64 bits first; anything outside 1..limit is refused. A
  // thumbnail is one bitmap (kMaxSide); a printed page is never held whole
  // (the device renders it in bands), so it may be longer.
  const double limit = useDeviceArea ? kMaxPrintSide : kMaxSide;
  // Truncated as doubles so that an oversized product is refused before the cast; paper 210.9 wide
  // at scale 2 gives 421.
  const double w = std::trunc(page->paper.Width() * scale);
  const double h = std::trunc(page->paper.Height() * scale);
  if (!(w >= 1 && w <= limit && h >= 1 && h <= limit)) return false;
  pageWidth_ = static_cast<int32_t>(w);
  pageHeight_ = static_cast<int32_t>(h);
  const CVPI::GLRect& m = page->printerMargins;
  // Printer margins round half up: 3.25 at scale 2 gives 6.5 and then 7.
  pm = {std::floor(m.left * scale + 0.5), std::floor(m.top * scale + 0.5),
        std::floor(m.right * scale + 0.5), std::floor(m.bottom * scale + 0.5)};
  if (useDeviceArea) {
    const CVPI::Rect& dp = page->devicePaper;
    int64_t dw = dp.Width();
    int64_t dh = dp.Height();
    // Device paper and margins are given upright; for landscape the sides turn, so left takes the
    // device top, top the right, right the bottom and bottom the left.
    if (landscape) std::swap(dw, dh);
    if (dw < 1 || dh < 1 || dw > limit || dh > limit) return false;
    pageWidth_ = static_cast<int32_t>(dw);
    pageHeight_ = static_cast<int32_t>(dh);
    const CVPI::Rect& d = page->deviceMargins;
    pm = landscape ? CVPI::GLRect{static_cast<double>(d.top), static_cast<double>(d.right),
                                  static_cast<double>(d.bottom), static_cast<double>(d.left)}
                   : CVPI::GLRect{static_cast<double>(d.left), static_cast<double>(d.top),
                                  static_cast<double>(d.right), static_cast<double>(d.bottom)};
  }
  // Right and bottom here are edge positions measured from the left and top, not margin widths.
  printable_ = {pm.left, pm.top, pageWidth_ - pm.right, pageHeight_ - pm.bottom};
  // Relative to the printable area the paper's corner lies before it.
  paperOrigin_ = relative ? GLPoint(-pm.left, -pm.top) : GLPoint(0, 0);
  return true;
}

bool StandardPageLayouter::Init(PageInfo* page, bool relative, double scale, bool landscape,
                                bool useDeviceArea) {
  CVPI::GLRect pm;
  if (!InitPageSize(page, relative, scale, landscape, useDeviceArea, pm)) return false;
  const CVPI::GLRect& m = page->pageMargins;
  margins_ = {m.left * scale, m.top * scale, m.right * scale, m.bottom * scale};
  // Types 1 and 3 measure page margins from the printable area, so the printer margins are added:
  // a margin of 5 with a printer margin of 7 gives 12.
  if (layoutType_ == PageLayoutType::kFromPrintable ||
      layoutType_ == PageLayoutType::kFromPrintableAlt) {
    margins_ = {margins_.left + pm.left, margins_.top + pm.top, margins_.right + pm.right,
                margins_.bottom + pm.bottom};
  }
  if (relative) {
    // The printer margins are whole numbers at this point, so the page shrinks by exactly their
    // sum; a result below 1 refuses the page.
    pageWidth_ -= static_cast<int32_t>(pm.left + pm.right);
    pageHeight_ -= static_cast<int32_t>(pm.top + pm.bottom);
    if (pageWidth_ < 1 || pageHeight_ < 1) return false;
    // Margins become distances from the printable edge and are never negative: type 0 margin 5
    // within a printer margin of 7 gives 0, type 1 margin 12 gives 5 again.
    margins_ = {std::max(0.0, margins_.left - pm.left), std::max(0.0, margins_.top - pm.top),
                std::max(0.0, margins_.right - pm.right),
                std::max(0.0, margins_.bottom - pm.bottom)};
    printable_ = {0, 0, static_cast<double>(pageWidth_), static_cast<double>(pageHeight_)};
  }
  TakeBitDepthFromFirstImage();
  return true;
}

bool StandardPageLayouter::DrawBand(const CVPI::GLRect& band, uint8_t* bandPixels) {
  if (page_ == nullptr) return false;
  // Frame lines are drawn before any photograph; if they fail, the band fails.
  if (!DrawFrameLines(band, bandPixels)) return false;
  for (LayoutInfo& image : page_->images) {
    SetCurrentImage(&image);
    // A photograph the band does not cross costs only this test.
    const CVPI::GLRect dest = ThumbnailDestination(image);
    if (!Overlaps(dest.top, dest.bottom, band.top, band.bottom) ||
        !Overlaps(dest.left, dest.right, band.left, band.right)) {
      continue;
    }
    DrawImageInfo info;
    // A photograph whose draw info cannot be made is skipped without failing the band.
    if (!MakeDrawImageInfo(image, dest, band, info)) continue;
    // Textures are lent to the draw info and handed back afterwards, even on failure, so strips
    // prepared in one band serve the later bands.
    info.textures = std::move(image.textures);
    bool ok = true;
    // Preparation runs once per photograph; a failure leaves the flag unset.
    if (!image.texturesPrepared) {
      ok = PrepareTextures(info);
      if (ok) image.texturesPrepared = true;
    }
    if (ok) ok = DrawImage(info, band, bandPixels, false);
    image.textures = std::move(info.textures);
    // A draw failure or cancellation stops the band at once, and the current image is cleared on
    // every way out.
    if (!ok || Context().IsCancelled()) {
      SetCurrentImage(nullptr);
      return false;
    }
  }
  SetCurrentImage(nullptr);
  return true;
}
