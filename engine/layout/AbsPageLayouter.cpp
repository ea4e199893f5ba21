/*
 * Places a page's images for two outputs: band bitmaps drawn through an image drawer, and a
 * printing drawer that receives clipped strips. Locations from the page document are scaled by
 * scale_ and shifted by the margins, and landscape output is turned by RotateForLandscape. Each
 * photograph is split into texture strips. PreparePrint makes them in advance, either writing them
 * to the strip cache or opening a StripStream in streams_. PrintImages then draws each strip from
 * its stream or from the cache, and drops each stream once its image is drawn.
 */
#include "engine/layout/AbsPageLayouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/layout/EnhancedTextures.h"
#include "engine/layout/StripGeometry.h"

namespace {

// The intervals are open at their ends: [0, 10) and [10, 20) touch but do not overlap.
bool Overlaps(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }

// Clamps to the int32_t range. NaN fails both comparisons and becomes the minimum, 3e9 becomes
// 2147483647, and the cast truncates toward zero, so -1.7 gives -1.
int32_t ToInt(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (!(v < 2147483647.0)) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace

AbsPageLayouter::~AbsPageLayouter() = default;

bool AbsPageLayouter::IsPrintBackground() const {
  return page_ != nullptr && page_->printBackground;
}
// The background is white when no page is set.
int32_t AbsPageLayouter::GetBackgroundColor() const {
  return page_ ? page_->backgroundColor : 0xFFFFFF;
}
bool AbsPageLayouter::IsPrintFrameLine() const {
  return page_ != nullptr && page_->printFrameLines;
}
int32_t AbsPageLayouter::GetFrameLineColor() const { return page_ ? page_->frameLineColor : 0; }
int32_t AbsPageLayouter::GetFrameLineThickness() const {
  return page_ ? page_->frameLineThickness : 0;
}

// Turns a rectangle a quarter turn using the page height: with pageHeight_ 100, {10, 20, 30, 40}
// becomes {60, 10, 80, 30}.
CVPI::GLRect AbsPageLayouter::RotateForLandscape(const CVPI::GLRect& r) const {
  const double h = pageHeight_;
  return {h - r.bottom, r.left, h - r.top, r.right};
}

// Only the first drawer is kept; later calls, such as the one AbsDrawer makes for every band,
// leave it unchanged.
void AbsPageLayouter::SetImageDrawer(IImageDrawer* drawer) {
  if (imageDrawer_ == nullptr) imageDrawer_ = drawer;
}

void AbsPageLayouter::SetOffset(int32_t x, int32_t y) {
  offsetX_ = x;
  offsetY_ = y;
  offsetSet_ = true;
}

// Rejects zero, negative, infinite and NaN scales.
bool AbsPageLayouter::CheckScale(double scale) const { return std::isfinite(scale) && scale > 0; }

bool AbsPageLayouter::PageSizeUsable() const {
  return pageWidth_ > 0 && pageHeight_ > 0 && pageWidth_ <= kMaxSide && pageHeight_ <= kMaxSide;
}

// Only the first image's decoded depth is used; with no images or no decoded info, the depth stays
// as it was.
void AbsPageLayouter::TakeBitDepthFromFirstImage() {
  if (page_ != nullptr && !page_->images.empty() && page_->images.front().decodedImageInfo) {
    SetBitDepth(page_->images.front().decodedImageInfo->bitsPerChannel);
  }
}

// Rounds each edge and size to the nearest pixel on its own. For example, left 10.3 at scale 2
// with margin 5 gives floor(20.6 + 5 + 0.5) = 26.
CVPI::GLRect AbsPageLayouter::ThumbnailDestination(const LayoutInfo& image) const {
  const CVPI::GLRect& loc = image.location;
  const double left = std::floor(loc.left * scale_ + margins_.left + 0.5);
  const double top = std::floor(loc.top * scale_ + margins_.top + 0.5);
  return {left, top, left + std::floor(loc.Width() * scale_ + 0.5),
          top + std::floor(loc.Height() * scale_ + 0.5)};
}

// Truncates the scaled paper size and anchors it at paperOrigin_. Without a page the result is an
// empty rectangle.
CVPI::GLRect AbsPageLayouter::PrintPaperRect() const {
  if (page_ == nullptr) return {};
  const CVPI::GLRect r{paperOrigin_.x, paperOrigin_.y,
                       paperOrigin_.x + std::trunc(page_->paper.Width() * scale_),
                       paperOrigin_.y + std::trunc(page_->paper.Height() * scale_)};
  return landscape_ ? RotateForLandscape(r) : r;
}

// Unlike ThumbnailDestination, this truncates and adds the margin after scaling: left 10.3 at
// scale 2 with margin 5 gives 25, not 26.
CVPI::GLRect AbsPageLayouter::PrintDestination(const LayoutInfo& image) const {
  const CVPI::GLRect& loc = image.location;
  const double left = std::trunc(loc.left * scale_) + margins_.left;
  const double top = std::trunc(loc.top * scale_) + margins_.top;
  return {left, top, left + std::trunc(loc.Width() * scale_),
          top + std::trunc(loc.Height() * scale_)};
}

// Trimming is given against the full-size photograph, and r converts it to decoded pixels. With
// fullWidth 4000 and a decoded width of 1000, r is 4, so a left trim of 100 becomes 25. Negative
// trims count as 0, trims past the edge are clamped, and right and bottom trims are taken from the
// far edge. An empty result fails.
bool AbsPageLayouter::CropSource(const LayoutInfo& image, CVPI::Rect& source) {
  const CI::TImageInfo* info = image.decodedImageInfo.get();
  if (info == nullptr || info->width <= 0 || info->height <= 0) return false;
  const int64_t w = info->width;
  const int64_t h = info->height;
  const double r =
      image.fullWidth > 0 ? static_cast<double>(image.fullWidth) / static_cast<double>(w) : 1.0;
  const CVPI::Rect t = strips::DisplayTrimming(image.trimming, image.rotation);
  auto scaled = [r](int32_t v) {
    const double q = std::floor(std::max(0, v) / r + 0.5);
    return static_cast<int64_t>(std::min(q, 2147483647.0));
  };
  const int64_t left = std::min(scaled(t.left), w);
  const int64_t top = std::min(scaled(t.top), h);
  const int64_t right = std::max<int64_t>(w - scaled(t.right), 0);
  const int64_t bottom = std::max<int64_t>(h - scaled(t.bottom), 0);
  if (left >= right || top >= bottom) return false;
  source = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
            static_cast<int32_t>(bottom)};
  return true;
}

// normalizedSource divides the source by the texture size, so a source left of 250 in a texture
// 1000 wide gives 0.25. Fails without a usable crop or texture size.
bool AbsPageLayouter::MakeDrawImageInfo(const LayoutInfo& image, const CVPI::GLRect& destination,
                                        const CVPI::GLRect& area, DrawImageInfo& info) const {
  CVPI::Rect source;
  if (!CropSource(image, source)) return false;
  if (image.textureWidth <= 0 || image.textureHeight <= 0) return false;
  info.outputArea = {ToInt(area.left), ToInt(area.top), ToInt(area.right), ToInt(area.bottom)};
  info.outputLayout = area;
  info.destination = destination;
  info.source = source;
  info.textureSpace = {0, 0, image.textureWidth, image.textureHeight};
  const double tw = image.textureWidth;
  const double th = image.textureHeight;
  info.normalizedSource = {source.left / tw, source.top / th, source.right / tw,
                           source.bottom / th};
  return true;
}

// vis is the part of the destination that lies inside both the band and the page less its right
// and bottom margins; when nothing is visible the call succeeds. With whiteFill, the whole
// destination is painted white first.
bool AbsPageLayouter::DrawImage(DrawImageInfo& info, const CVPI::GLRect& band, uint8_t* bandPixels,
                                bool whiteFill) {
  if (imageDrawer_ == nullptr) return false;
  const CVPI::GLRect& dest = info.destination;
  CVPI::GLRect vis{std::max(dest.left, band.left), std::max(dest.top, band.top),
                   std::min(dest.right, band.right), std::min(dest.bottom, band.bottom)};
  vis.right = std::min(vis.right, pageWidth_ - margins_.right);
  vis.bottom = std::min(vis.bottom, pageHeight_ - margins_.bottom);
  if (vis.IsEmpty() || dest.IsEmpty()) return true;
  if (whiteFill && !imageDrawer_->FillRect(dest, band, 0xFFFFFF, bandPixels)) return false;

  // kx and ky are source pixels per destination unit, so region maps the visible part back into
  // normalized texture coordinates, where it is matched against each strip.
  const double tw = info.textureSpace.Width();
  const double th = info.textureSpace.Height();
  const double sw = static_cast<double>(info.source.Width());
  const double sh = static_cast<double>(info.source.Height());
  const double kx = sw / dest.Width();
  const double ky = sh / dest.Height();
  // Visible region in texture coordinates.
  const CVPI::GLRect region{(info.source.left + (vis.left - dest.left) * kx) / tw,
                            (info.source.top + (vis.top - dest.top) * ky) / th,
                            (info.source.left + (vis.right - dest.left) * kx) / tw,
                            (info.source.top + (vis.bottom - dest.top) * ky) / th};
  for (CVPI::TextureBox& strip : info.textures) {
    const CVPI::GLRect& c = strip.textureCoords;
    if (!Overlaps(c.top, c.bottom, region.top, region.bottom) ||
        !Overlaps(c.left, c.right, region.left, region.right)) {
      continue;
    }
    bool loadedHere = false;
    // A strip without pixels is loaded from the cache just for this draw and released afterwards,
    // so at most one loaded strip is held at a time.
    if (!strip.HasPixels()) {
      if (strip.cachePath.empty()) continue;  // a strip that shows no photograph row
      if (!StripPipeline::LoadCached(strip, bitDepth_)) return false;
      loadedHere = true;
    }
    const bool ok = imageDrawer_->DrawTexture(strip, band, info.source, dest, vis, bandPixels);
    if (loadedHere) strip.ReleasePixels();
    if (!ok) return false;
    // Cancellation is checked after each drawn strip.
    if (Context().IsCancelled()) return false;
  }
  return true;
}

std::string AbsPageLayouter::SourcePath() const {
  return current_ ? current_->rawPath : std::string();
}

// Needs both a current image and a page, and matches strips only to the source rows from
// source.top to source.bottom.
bool AbsPageLayouter::PrepareTextures(DrawImageInfo& info) {
  if (current_ == nullptr || page_ == nullptr) return false;
  StripPipeline pipeline(*page_, *current_, SourcePath(), StripFormat(), Context());
  return pipeline.PrepareMatched(info.textures, info.source.top, info.source.bottom);
}

// Must run before PrintImages. streams_ is rebuilt with one slot per image, and the slot stays
// empty for images whose strips come from the cache.
bool AbsPageLayouter::PreparePrint() {
  if (page_ == nullptr) return false;
  const CVPI::GLRect pageArea{0, 0, static_cast<double>(pageWidth_),
                              static_cast<double>(pageHeight_)};
  const int count = static_cast<int>(page_->images.size());
  streams_.clear();
  streams_.resize(page_->images.size());
  for (int i = 0; i < count; ++i) {
    LayoutInfo& image = page_->images[static_cast<size_t>(i)];
    Context().SetPagePosition(i, count);
    SetCurrentImage(&image);
    DrawImageInfo info;
    const CVPI::GLRect dest = PrintDestination(image);
    // Images without draw info, lying wholly off the page, or already prepared are skipped and
    // keep an empty stream slot.
    if (!MakeDrawImageInfo(image, dest, pageArea, info)) continue;
    if (!Overlaps(dest.left, dest.right, 0, pageWidth_) ||
        !Overlaps(dest.top, dest.bottom, 0, pageHeight_)) {
      continue;
    }
    if (image.texturesPrepared) continue;
    const bool enhanced = page_->colorSettings && IsEnhanced(page_->colorSettings->colorType);
    // Streaming is chosen only when it is enabled, the colour type is not enhanced, and the strips
    // are not drawn again; otherwise the strips are made now.
    if (streamStrips_ && !enhanced && !DrawsStripsAgain()) {
      // Only the photograph is decoded now; PrintImages makes the strips.
      Context().ReportPageStage(0, 1, 1);
      auto stream =
          std::make_unique<StripStream>(*page_, image, SourcePath(), StripFormat(), Context());
      StripStream::Sampler sampler;
      if (sampler_ != nullptr) {
        // The strips will be placed as PrintImages places them.
        sampler = [this, &info, &dest, &pageArea](const CVPI::TextureBox& strip,
                                                  StripSampling& sampling, bool& turned) {
          CVPI::GLRect placed;
          CVPI::Rect stripRect;
          PlaceStrip(info, strip, dest, landscape_, placed, stripRect);
          turned = landscape_;
          return sampler_->SampleStrip(placed, stripRect, pageArea, landscape_, sampling);
        };
      }
      if (Context().IsCancelled() ||
          !stream->Open(image.textures, info.source.top, info.source.bottom, sampler)) {
        return false;
      }
      streams_[static_cast<size_t>(i)] = std::move(stream);
      continue;
    }
    // The textures are moved out into info for the preparation and moved back afterwards, so image
    // keeps them whether it succeeds or fails. texturesPrepared is set only on success.
    info.textures = std::move(image.textures);
    StripPipeline pipeline(*page_, image, SourcePath(), StripFormat(), Context());
    const bool ok =
        enhanced ? EnhancedTextures(pipeline, image, page_->colorSettings->colorType)
                       .Prepare(info.textures, info.source.top, info.source.bottom)
                 : pipeline.PrepareMatched(info.textures, info.source.top, info.source.bottom);
    image.textures = std::move(info.textures);
    if (!ok) return false;
    image.texturesPrepared = true;
  }
  SetCurrentImage(nullptr);
  return true;
}

// In landscape the axes of the printable rectangle are swapped, and the colour channels reach the
// drawer as values from 0 to 1.
bool AbsPageLayouter::PrintBackground(IPrintingDrawer& drawer) {
  if (!IsPrintBackground()) return true;
  const CVPI::Color c(GetBackgroundColor());
  CVPI::GLRect r = printable_;
  if (landscape_) r = {printable_.top, printable_.left, printable_.bottom, printable_.right};
  return drawer.FillRect(r, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
}

// Grows the location by the thickness on each side, with a negative thickness counting as 0. Only
// location is filled in the returned copy.
LayoutInfo AbsPageLayouter::FramedLocation(const LayoutInfo& image) const {
  // The thickness is a length of the page document, like the locations.
  const double grow = std::max(0, GetFrameLineThickness());
  LayoutInfo framed;
  framed.location = {image.location.left - grow, image.location.top - grow,
                     image.location.right + grow, image.location.bottom + grow};
  return framed;
}

// Fills each framed rectangle whose rows meet the band. With frame lines off, no page, or zero
// thickness, it does nothing and succeeds.
bool AbsPageLayouter::DrawFrameLines(const CVPI::GLRect& band, uint8_t* bandPixels) {
  if (!IsPrintFrameLine() || page_ == nullptr || GetFrameLineThickness() <= 0) return true;
  if (imageDrawer_ == nullptr) return false;
  for (const LayoutInfo& image : page_->images) {
    const CVPI::GLRect r = ThumbnailDestination(FramedLocation(image));
    if (!Overlaps(r.top, r.bottom, band.top, band.bottom)) continue;
    if (!imageDrawer_->FillRect(r, band, GetFrameLineColor(), bandPixels)) return false;
  }
  return true;
}

// Each frame is clipped to its own rectangle. The clip is cleared even after a failed fill, and
// either failure stops the loop.
bool AbsPageLayouter::PrintFrameLines(IPrintingDrawer& drawer) {
  if (!IsPrintFrameLine() || page_ == nullptr || GetFrameLineThickness() <= 0) return true;
  const CVPI::Color c(GetFrameLineColor());
  for (const LayoutInfo& image : page_->images) {
    CVPI::GLRect r = PrintDestination(FramedLocation(image));
    if (landscape_) r = RotateForLandscape(r);
    if (!drawer.SetClip(r)) return false;
    const bool ok = drawer.FillRect(r, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
    if (!drawer.ClearClip() || !ok) return false;
  }
  return true;
}

// A strip with nothing to draw, or without a cache file of the expected size, is skipped as a
// success; a failed allocation or read fails the call.
bool AbsPageLayouter::PrintStrip(IPrintingDrawer& drawer, const DrawImageInfo& info,
                                 const CVPI::TextureBox& strip, const CVPI::GLRect& dest,
                                 const CVPI::GLRect& pageRect, bool landscape) {
  const uint64_t bytes = StripPipeline::StripBytes(strip, bitDepth_);
  if (bytes == 0 || !StripCache::HasSize(strip.cachePath, bytes)) return true;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
  if (!pixels || !StripCache::Read(strip.cachePath, pixels.get(), bytes)) return false;
  return PrintStripPixels(drawer, info, strip, pixels.get(), dest, pageRect, landscape);
}

// Maps the strip's rows into the destination at the photograph's scale. With source rows 100 to
// 1100 drawn at top 50 with height 500, ky is 0.5, so strip rows 300 to 400 land at 150 to 200.
// Columns run from 0 to the strip width, and in landscape both the placement and the strip size
// are turned.
void AbsPageLayouter::PlaceStrip(const DrawImageInfo& info, const CVPI::TextureBox& strip,
                                 const CVPI::GLRect& dest, bool landscape, CVPI::GLRect& placed,
                                 CVPI::Rect& stripRect) const {
  const int32_t w = static_cast<int32_t>(strip.textureRect.Width());
  const int32_t h = static_cast<int32_t>(strip.textureRect.Height());
  // Texture rows and columns interpolated into the photograph's frame.
  const double kx = dest.Width() / static_cast<double>(info.source.Width());
  const double ky = dest.Height() / static_cast<double>(info.source.Height());
  placed = {dest.left + (0 - info.source.left) * kx,
            dest.top + (strip.textureRect.top - info.source.top) * ky,
            dest.left + (w - info.source.left) * kx,
            dest.top + (strip.textureRect.bottom - info.source.top) * ky};
  stripRect = {0, 0, w, h};
  if (landscape) {
    placed = RotateForLandscape(placed);
    stripRect = {0, 0, h, w};
  }
}

// When the drawer can sample the placed strip, only the sampled rows and columns are produced,
// with 4 channels per pixel. Otherwise the whole strip is taken and drawn the same way as a cached
// one. A strip without pixels shows nothing and succeeds.
bool AbsPageLayouter::PrintStreamedStrip(IPrintingDrawer& drawer, const DrawImageInfo& info,
                                         StripStream& stream, size_t index,
                                         const CVPI::TextureBox& strip, const CVPI::GLRect& dest,
                                         const CVPI::GLRect& pageRect, bool landscape) {
  CVPI::GLRect placed;
  CVPI::Rect stripRect;
  PlaceStrip(info, strip, dest, landscape, placed, stripRect);
  StripSampling sampling;
  if (drawer.SampleStrip(placed, stripRect, pageRect, landscape, sampling)) {
    // Only the pixels the drawer reads are made.
    std::unique_ptr<CI::CImageData> pixels;
    if (!stream.TakeSampled(index, strip, sampling, landscape, pixels)) return false;
    if (!pixels) return true;  // nothing of it shows
    StripPixels sp;
    sp.data = pixels->Data();
    sp.width = static_cast<int32_t>(sampling.columns.size());
    sp.height = static_cast<int32_t>(sampling.rows.size());
    sp.bytesPerChannel = bitDepth_ / 8;
    sp.order = argbOrder_ ? StripPixels::Order::kARGB : StripPixels::Order::kRGBA;
    sp.stride = static_cast<uint64_t>(sp.width) * 4u * static_cast<uint64_t>(sp.bytesPerChannel);
    // The background passed to the drawer is white unless the background is printed.
    const int32_t background = IsPrintBackground() ? GetBackgroundColor() : 0xFFFFFF;
    return drawer.DrawSampledStrip(placed, sp, stripRect, background, pageRect, landscape);
  }
  std::unique_ptr<uint8_t[]> pixels;
  return stream.Take(index, strip, pixels) &&
         (!pixels ||
          PrintStripPixels(drawer, info, strip, pixels.get(), dest, pageRect, landscape));
}

bool AbsPageLayouter::PrintStripPixels(IPrintingDrawer& drawer, const DrawImageInfo& info,
                                       const CVPI::TextureBox& strip, uint8_t* pixels,
                                       const CVPI::GLRect& dest, const CVPI::GLRect& pageRect,
                                       bool landscape) {
  const int32_t w = static_cast<int32_t>(strip.textureRect.Width());
  const int32_t h = static_cast<int32_t>(strip.textureRect.Height());
  const uint32_t bpp = 4u * static_cast<uint32_t>(bitDepth_ / 8);
  StripPipeline::ExtendEdges(strip, pixels, bitDepth_);
  CVPI::GLRect placed;
  CVPI::Rect stripRect;
  PlaceStrip(info, strip, dest, landscape, placed, stripRect);
  StripPixels sp;
  sp.data = pixels;
  sp.width = w;
  sp.height = h;
  sp.bytesPerChannel = bitDepth_ / 8;
  sp.order = argbOrder_ ? StripPixels::Order::kARGB : StripPixels::Order::kRGBA;
  sp.stride = static_cast<uint64_t>(w) * bpp;
  const int32_t background = IsPrintBackground() ? GetBackgroundColor() : 0xFFFFFF;
  return drawer.DrawStrip(placed, sp, stripRect, background, pageRect, landscape);
}

// Draws each image's strips inside a clip of its destination. A strip comes from the image's
// stream when PreparePrint opened one that makes it, and from the cache otherwise. Without an
// earlier PreparePrint, streams_ may be shorter than the image list, and every strip then comes
// from the cache.
bool AbsPageLayouter::PrintImages(IPrintingDrawer& drawer) {
  if (page_ == nullptr) return false;
  const CVPI::GLRect pageArea{0, 0, static_cast<double>(pageWidth_),
                              static_cast<double>(pageHeight_)};
  const int count = static_cast<int>(page_->images.size());
  for (int i = 0; i < count; ++i) {
    LayoutInfo& image = page_->images[static_cast<size_t>(i)];
    Context().SetPagePosition(i, count);
    SetCurrentImage(&image);
    const CVPI::GLRect dest = PrintDestination(image);
    DrawImageInfo info;
    if (!MakeDrawImageInfo(image, dest, pageArea, info)) continue;
    const CVPI::GLRect clip = landscape_ ? RotateForLandscape(dest) : dest;
    if (!drawer.SetClip(clip)) return false;
    const size_t n = image.textures.size();
    StripStream* stream =
        static_cast<size_t>(i) < streams_.size() ? streams_[static_cast<size_t>(i)].get() : nullptr;
    bool ok = true;
    // Progress is reported for each strip as stage 2, and cancellation is checked before each one.
    for (size_t k = 0; k < n && ok; ++k) {
      Context().ReportPageStage(static_cast<double>(k), static_cast<double>(n), 2);
      if (Context().IsCancelled()) {
        ok = false;
        break;
      }
      const CVPI::TextureBox& strip = image.textures[k];
      if (stream != nullptr && stream->Makes(k)) {
        ok = PrintStreamedStrip(drawer, info, *stream, k, strip, dest, pageArea, landscape_);
      } else {
        ok = PrintStrip(drawer, info, strip, dest, pageArea, landscape_);
      }
    }
    // The photograph's decoded file goes as soon as its strips are drawn.
    if (stream != nullptr) streams_[static_cast<size_t>(i)].reset();
    // The clip is cleared even after a failed strip, and by then the image's stream has already
    // been dropped.
    if (!drawer.ClearClip() || !ok) return false;
  }
  SetCurrentImage(nullptr);
  return true;
}

// Empty when the background is printed; otherwise one destination per image, turned for landscape.
std::vector<CVPI::GLRect> AbsPageLayouter::GetImageRects() const {
  std::vector<CVPI::GLRect> out;
  if (page_ == nullptr || IsPrintBackground()) return out;
  for (const LayoutInfo& image : page_->images) {
    const CVPI::GLRect r = PrintDestination(image);
    out.push_back(landscape_ ? RotateForLandscape(r) : r);
  }
  return out;
}
