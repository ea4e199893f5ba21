// Page layouters turn a PageInfo into drawing calls in one output space,
// the layout space (thumbnail pixels, or 1/360 inch when printing), scaled
// by s layout pixels per page unit.
//
// Thumbnails: IDrawer::DrawPage asks DrawBand for each band of a memory
// bitmap. Printing: the print job calls, in this order and stopping at the
// first failure or cancellation,
//     PreparePrint(drawer) -> PrintBackground(drawer) -> PrintFrameLines(drawer)
//     -> PrintImages(drawer) -> PrintExtras(drawer)
// against its IPrintingDrawer. Strips are prepared into the page's strip
// cache files (StripCache, removed with the page) and handed to the drawer
// as StripPixels at the layouter's bit depth (8 or 16); after StreamStrips,
// strips that are drawn only once are made as PrintImages draws them
// instead, with no cache file (PreparePrint then decodes the photographs).
//
// A layouter lives for one thumbnail or one printed page; it reports
// progress and reads cancellation only through the JobContext it was
// created with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/JobContext.h"
#include "engine/layout/Geometry.h"
#include "engine/layout/IImageDrawer.h"
#include "engine/layout/IPrintingDrawer.h"

class PageInfo;

class IPageLayouter {
 public:
  virtual ~IPageLayouter() = default;
  // relative: coordinates start at the printable area's corner (printing);
  // useDeviceArea: page size and margins from the page's device rectangles
  // (printing). False when the scale is not positive and finite or the
  // resulting page size is not within 1..kMaxSide pixels (thumbnails) or
  // 1..kMaxPrintSide layout units (printing).
  virtual bool Init(PageInfo* page, bool relative, double scale, bool landscape,
                    bool useDeviceArea) = 0;
  virtual int GetLayoutType() const = 0;
  virtual int32_t GetPageWidth() const = 0;
  virtual int32_t GetPageHeight() const = 0;
  virtual bool IsRelativeToPrintable() const = 0;
  virtual bool IsPrintBackground() const = 0;
  virtual int32_t GetBackgroundColor() const = 0;
  virtual CVPI::GLRect GetPrintableRect() const = 0;
  virtual CVPI::GLRect GetMarginRect() const = 0;
  virtual bool IsLandscape() const = 0;
  // Quarter turn clockwise for landscape printing: {l, t, r, b} ->
  // {H - b, l, H - t, r} with H the page height.
  virtual CVPI::GLRect RotateForLandscape(const CVPI::GLRect& r) const = 0;
  // Effective once.
  virtual void SetImageDrawer(IImageDrawer* drawer) = 0;
  // Draws the page into one band (R, G, B, A bytes, band rectangle in
  // layout pixels); false on a drawing failure or cancellation.
  virtual bool DrawBand(const CVPI::GLRect& band, uint8_t* bandPixels) = 0;
  virtual void UseRGBAOrder() = 0;
  // Gallery wrap: blur the side pieces inside the band; others: true.
  virtual bool ShadeBand(const CVPI::GLRect& band, uint8_t* bandPixels) = 0;
  // Destination rectangles of all photographs (printing rule, rotated when
  // landscape); none when the background is printed.
  virtual std::vector<CVPI::GLRect> GetImageRects() const = 0;

  // Printing sequence.
  virtual bool PreparePrint() = 0;
  virtual bool PrintBackground(IPrintingDrawer& drawer) = 0;
  virtual bool PrintFrameLines(IPrintingDrawer& drawer) = 0;
  virtual bool PrintImages(IPrintingDrawer& drawer) = 0;
  virtual bool PrintExtras(IPrintingDrawer& drawer) = 0;
  virtual int32_t GetBitDepth() const = 0;
  virtual void SetBitDepth(int32_t bits) = 0;
  // Printing to a drawer that takes each strip once: photographs whose
  // strips are drawn only by PrintImages are decoded by PreparePrint and
  // their strips made as they are drawn, with no strip cache file.
  virtual void StreamStrips() = 0;
  // With StreamStrips, the drawer PrintImages will be given (placed as it
  // will draw; it outlives the print): PreparePrint asks it which pixels it
  // samples of each streamed strip and decodes only those of a photograph
  // that has more than the page shows.
  virtual void DecodeSamplesOf(IPrintingDrawer& drawer) = 0;
  // Printing: where the page's paper lies in layout units (turned when
  // landscape), the rectangle a borderless print centres on the sheet.
  virtual CVPI::GLRect PrintPaperRect() const = 0;

  JobContext& Context() const { return *context_; }

  // Largest thumbnail side in pixels (one memory bitmap).
  static constexpr int32_t kMaxSide = kMaxThumbnailSide;
  // Largest printed page side in layout units (1/360 inch, about 74 m):
  // printing never holds a page-sized bitmap, the device renders bands.
  static constexpr int32_t kMaxPrintSide = 1 << 20;

 protected:
  explicit IPageLayouter(JobContext& context) : context_(&context) {}

 private:
  JobContext* context_;
};

// Layout type 0, 1, 3 -> StandardPageLayouter; 2 -> GalleryWrapLayouter;
// others -> none. The layouter still needs Init.
std::unique_ptr<IPageLayouter> CreatePageLayouter(int layoutType, JobContext& context);
