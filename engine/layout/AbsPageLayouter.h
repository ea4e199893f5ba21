// Common part of the page layouters: page size and margins in layout
// pixels, where each photograph lands, drawing one photograph into an
// output area from its strips and the printing sequence (the strips
// themselves are prepared by the StripPipeline).
//
// Rotation: a photograph's rotation R turns it R degrees clockwise for
// display, the way RotateImage turns pixels and the thumbnail shows it.
// Trimming (stored in the photograph's own orientation) and the strips'
// source rectangles in the raw file both follow that one rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/layout/DrawImageInfo.h"
#include "engine/layout/IPageLayouter.h"
#include "engine/layout/PageInfo.h"
#include "engine/layout/StripPipeline.h"
#include "engine/layout/StripStream.h"

class AbsPageLayouter : public IPageLayouter {
 public:
  explicit AbsPageLayouter(JobContext& context) : IPageLayouter(context) {}
  ~AbsPageLayouter() override;

  int GetLayoutType() const override { return layoutType_; }
  int32_t GetPageWidth() const override { return pageWidth_; }
  int32_t GetPageHeight() const override { return pageHeight_; }
  bool IsRelativeToPrintable() const override { return relative_; }
  bool IsPrintBackground() const override;
  int32_t GetBackgroundColor() const override;
  CVPI::GLRect GetPrintableRect() const override { return printable_; }
  CVPI::GLRect GetMarginRect() const override { return margins_; }
  bool IsLandscape() const override { return landscape_; }
  CVPI::GLRect RotateForLandscape(const CVPI::GLRect& r) const override;
  void SetImageDrawer(IImageDrawer* drawer) override;
  void UseRGBAOrder() override { argbOrder_ = false; }
  bool ShadeBand(const CVPI::GLRect&, uint8_t*) override { return true; }
  std::vector<CVPI::GLRect> GetImageRects() const override;

  bool PreparePrint() override;
  bool PrintBackground(IPrintingDrawer& drawer) override;
  bool PrintFrameLines(IPrintingDrawer& drawer) override;
  bool PrintImages(IPrintingDrawer& drawer) override;
  bool PrintExtras(IPrintingDrawer&) override { return true; }
  int32_t GetBitDepth() const override { return bitDepth_; }
  void SetBitDepth(int32_t bits) override { bitDepth_ = bits == 16 ? 16 : 8; }
  void StreamStrips() override { streamStrips_ = true; }
  void DecodeSamplesOf(IPrintingDrawer& drawer) override { sampler_ = &drawer; }

  void SetOffset(int32_t x, int32_t y);
  bool IsPrintFrameLine() const;
  int32_t GetFrameLineColor() const;
  int32_t GetFrameLineThickness() const;
  PageInfo* GetPage() const { return page_; }
  LayoutInfo* GetCurrentImage() const { return current_; }
  double GetScale() const { return scale_; }
  bool IsARGBOrder() const { return argbOrder_; }

  // Printing: the page's paper {0, 0, paper width, paper height} in layout
  // units as the printing operations place the page (the paper corner at
  // the sheet's corner; turned when landscape).
  CVPI::GLRect PrintPaperRect() const override;
  // Where a photograph lands: the band rule rounds half up, the printing
  // rule truncates.
  CVPI::GLRect ThumbnailDestination(const LayoutInfo& image) const;
  CVPI::GLRect PrintDestination(const LayoutInfo& image) const;
  // The photograph's crop in display-orientation pixels of its decoded
  // image, trims clamped to the image; false when nothing is left.
  static bool CropSource(const LayoutInfo& image, CVPI::Rect& source);
  // A DrawImageInfo for the photograph, destination and output area; false
  // when the photograph has no usable crop or texture space.
  bool MakeDrawImageInfo(const LayoutInfo& image, const CVPI::GLRect& destination,
                         const CVPI::GLRect& area, DrawImageInfo& info) const;

  // A photograph's location grown by the frame line thickness on every
  // side (page units): the frame drawn behind it.
  LayoutInfo FramedLocation(const LayoutInfo& image) const;
  // Thumbnails: the frames of every photograph, in the frame colour, into
  // the band (before the photographs are drawn, as the print does).
  bool DrawFrameLines(const CVPI::GLRect& band, uint8_t* bandPixels);
  // Draws one photograph into the output area (a band of bandPixels).
  bool DrawImage(DrawImageInfo& info, const CVPI::GLRect& band, uint8_t* bandPixels,
                 bool whiteFill);
  // Fills the strips of the current photograph that its crop shows
  // (StripPipeline::PrepareMatched).
  bool PrepareTextures(DrawImageInfo& info);

 protected:
  // Steps shared by both Init variants.
  bool CheckScale(double scale) const;
  void TakeBitDepthFromFirstImage();
  bool PageSizeUsable() const;
  IImageDrawer* ImageDrawer() const { return imageDrawer_; }
  void SetCurrentImage(LayoutInfo* image) { current_ = image; }
  // Draws one strip for printing, from its cache file, into its place in
  // `destination`. pageRect and landscape are what the drawer gets with
  // the strip.
  bool PrintStrip(IPrintingDrawer& drawer, const DrawImageInfo& info, const CVPI::TextureBox& strip,
                  const CVPI::GLRect& destination, const CVPI::GLRect& pageRect, bool landscape);
  // The same with the strip's pixels given (its size, at the layouter's
  // depth; the unused part past the photograph is overwritten).
  bool PrintStripPixels(IPrintingDrawer& drawer, const DrawImageInfo& info,
                        const CVPI::TextureBox& strip, uint8_t* pixels,
                        const CVPI::GLRect& destination, const CVPI::GLRect& pageRect,
                        bool landscape);
  // Where a strip lands (layout units) and the strip rectangle the drawer
  // gets with it (turned when landscape).
  void PlaceStrip(const DrawImageInfo& info, const CVPI::TextureBox& strip,
                  const CVPI::GLRect& destination, bool landscape, CVPI::GLRect& placed,
                  CVPI::Rect& stripRect) const;
  // Draws strip `index`, made by the stream: only the pixels the drawer
  // samples when it says which, else the whole strip.
  bool PrintStreamedStrip(IPrintingDrawer& drawer, const DrawImageInfo& info, StripStream& stream,
                          size_t index, const CVPI::TextureBox& strip,
                          const CVPI::GLRect& destination, const CVPI::GLRect& pageRect,
                          bool landscape);
  // Whether the layouter draws a photograph's strips again after
  // PrintImages (then they are never streamed).
  virtual bool DrawsStripsAgain() const { return false; }
  // How strips of the current photograph are prepared for printing.
  StripPipeline::Format StripFormat() const { return {bitDepth_, argbOrder_}; }
  // The file the current photograph's strips are cut from.
  std::string SourcePath() const;

  PageInfo* page_ = nullptr;
  LayoutInfo* current_ = nullptr;
  int layoutType_ = 0;
  bool relative_ = false;
  double scale_ = 1.0;
  bool landscape_ = false;
  bool offsetSet_ = false;
  int32_t pageWidth_ = 0;
  int32_t pageHeight_ = 0;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  bool argbOrder_ = true;
  CVPI::GLRect margins_;  // insets; origin of photograph locations
  CVPI::GLRect printable_;
  GLPoint paperOrigin_;  // the paper's corner in layout units
  IImageDrawer* imageDrawer_ = nullptr;
  int32_t bitDepth_ = 8;
  bool streamStrips_ = false;
  IPrintingDrawer* sampler_ = nullptr;  // the drawer streamed strips are sampled for
  // Per photograph of the page, its strip stream between PreparePrint and
  // PrintImages (none when its strips are cached).
  std::vector<std::unique_ptr<StripStream>> streams_;
};
