#include "engine/layout/GalleryWrapLayouter.h"

#include <algorithm>
#include <cmath>

#include "engine/image/ImageEnhancement.h"
#include "engine/image/PixelOps.h"
#include "engine/layout/MemoryPrintingDrawer.h"

namespace {
bool Overlaps(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }
}  // namespace

bool GalleryWrapLayouter::Init(PageInfo* page, bool relative, double scale, bool landscape,
                               bool useDeviceArea) {
  CVPI::GLRect pm;
  if (!InitPageSize(page, relative, scale, landscape, useDeviceArea, pm)) return false;
  wrap_ = page->galleryWrap.get();
  if (wrap_ == nullptr) return false;
  margins_ = pm;
  if (relative) {
    pageWidth_ -= static_cast<int32_t>(pm.left + pm.right);
    pageHeight_ -= static_cast<int32_t>(pm.top + pm.bottom);
    if (pageWidth_ < 1 || pageHeight_ < 1) return false;
    margins_ = {0, 0, 0, 0};
    printable_ = {0, 0, static_cast<double>(pageWidth_), static_cast<double>(pageHeight_)};
  }
  const GalleryWrapInfo& g = *wrap_;
  const double mx = margins_.left;
  const double my = margins_.top;
  trimLines_.clear();
  if (g.trimMarks) {
    const double L = g.trimLength * scale;
    const double E = g.extension * scale;
    const double T = g.thickness * scale;
    const double W = g.canvas.Width() * scale;
    const double Hc = g.canvas.Height() * scale;
    const double xs[4] = {mx + L + E, mx + L + E + T, mx + L + E + T + W, mx + L + E + T + W + T};
    const double ys[4] = {my + L + E, my + L + E + T, my + L + E + T + Hc, my + L + E + T + Hc + T};
    const double bottomY = my + L + E + T + Hc + T + E;
    const double rightX = mx + L + E + T + W + T + E;
    for (double x : xs) trimLines_.push_back({x, my, x, my + L});
    for (double x : xs) trimLines_.push_back({x, bottomY, x, bottomY + L});
    for (double y : ys) trimLines_.push_back({mx, y, mx + L, y});
    for (double y : ys) trimLines_.push_back({rightX, y, rightX + L, y});
  }
  const double B = g.trimMarks ? std::floor(g.trimLength * scale + 0.5) : 0;
  const double A = RoundHalfUp(std::floor((g.thickness + g.extension) * scale));
  wrapArea_.left = mx + B;
  wrapArea_.top = my + B;
  wrapArea_.right = std::min(
      wrapArea_.left + A + std::round(std::floor(g.canvas.Width() * scale)) + A, printable_.right);
  wrapArea_.bottom = std::min(
      wrapArea_.top + A + std::round(std::floor(g.canvas.Height() * scale)) + A, printable_.bottom);
  TakeBitDepthFromFirstImage();
  return true;
}

std::string GalleryWrapLayouter::GetSourcePath() const {
  if (drawingSides_ && wrap_ != nullptr && (wrap_->wrapType == 2 || wrap_->wrapType == 3)) {
    auto it = wrap_->flippedRawPaths.find(flipKind_);
    return it == wrap_->flippedRawPaths.end() ? std::string() : it->second;
  }
  return AbsPageLayouter::GetSourcePath();
}

bool GalleryWrapLayouter::DrawBand(const CVPI::GLRect& band, uint8_t* bandPixels) {
  if (page_ == nullptr || wrap_ == nullptr || ImageDrawer() == nullptr) return false;
  if (!page_->images.empty()) frame_ = ThumbnailDestination(page_->images.front());
  if (wrap_->wrapType == 1) {
    if (!ImageDrawer()->FillRect(wrapArea_, band, wrap_->sideColor, bandPixels)) return false;
    if (!page_->images.empty() && !ImageDrawer()->FillRect(frame_, band, 0xFFFFFF, bandPixels)) {
      return false;
    }
  }
  if (!DrawFrameLines(band, bandPixels)) return false;
  if (!page_->images.empty()) {
    LayoutInfo& image = page_->images.front();
    SetCurrentImage(&image);
    DrawImageInfo info;
    if (MakeDrawImageInfo(image, frame_, band, info)) {
      info.textures = std::move(image.textures);
      const bool ok = DrawImage(info, band, bandPixels, false);
      image.textures = std::move(info.textures);
      if (!ok) return false;
    }
    if (!DrawSides(band, bandPixels)) return false;
  }
  SetCurrentImage(nullptr);
  if (!trimLines_.empty() &&
      !ImageDrawer()->DrawLines(trimLines_, wrap_->trimThickness * scale_, band, bandPixels)) {
    return false;
  }
  return !Context().IsCancelled();
}

CVPI::GLRect GalleryWrapLayouter::PieceDestination(const MirrorImageInfo& piece) const {
  const CVPI::GLRect& d = piece.destination;
  const double left = std::floor(d.left * scale_ + margins_.left + 0.5);
  const double top = std::floor(d.top * scale_ + margins_.top + 0.5);
  return {left, top, left + std::floor(d.Width() * scale_ + 0.5),
          top + std::floor(d.Height() * scale_ + 0.5)};
}

CVPI::GLRect GalleryWrapLayouter::SnapToFrame(const CVPI::GLRect& r, int32_t position,
                                              const CVPI::GLRect& f) {
  CVPI::GLRect o = r;
  switch (position) {
    case 0:
      o.right = f.left;
      o.bottom = f.top;
      break;
    case 1:
      o.left = f.left;
      o.right = f.right;
      o.bottom = f.top;
      break;
    case 2:
      o.left = f.right;
      o.bottom = f.top;
      break;
    case 3:
      o.top = f.top;
      o.bottom = f.bottom;
      o.right = f.left;
      break;
    case 4:
      o.top = f.top;
      o.bottom = f.bottom;
      o.left = f.right;
      break;
    case 5:
      o.top = f.bottom;
      o.right = f.left;
      break;
    case 6:
      o.top = f.bottom;
      o.left = f.left;
      o.right = f.right;
      break;
    case 7:
      o.top = f.bottom;
      o.left = f.right;
      break;
    default: break;
  }
  return o;
}

bool GalleryWrapLayouter::PieceSource(const MirrorImageInfo& piece, const CVPI::Rect& crop,
                                      int32_t width, int32_t height, CVPI::Rect& source) const {
  // The crop mirrored like the flipped copy.
  CVPI::Rect c = crop;
  if (piece.flipKind & 1) c = {width - crop.right, c.top, width - crop.left, c.bottom};
  if (piece.flipKind & 2) c = {c.left, height - crop.bottom, c.right, height - crop.top};
  const double E = wrap_->thickness + wrap_->extension;
  const double C = wrap_->canvas.Height();
  const double denominator = wrap_->wrapType == 3 ? C + 2 * E : C;
  if (!(denominator > 0)) return false;
  const double f = static_cast<double>(c.Height()) / denominator;
  const CVPI::GLRect& s = piece.source;
  const double left = c.left + std::floor(s.left * f + 0.5);
  const double top = c.top + std::floor(s.top * f + 0.5);
  const double right = left + std::floor(s.Width() * f + 0.5);
  const double bottom = top + std::floor(s.Height() * f + 0.5);
  // Never outside the photograph.
  const double l = std::clamp(left, 0.0, static_cast<double>(width));
  const double t = std::clamp(top, 0.0, static_cast<double>(height));
  const double r = std::clamp(right, 0.0, static_cast<double>(width));
  const double b = std::clamp(bottom, 0.0, static_cast<double>(height));
  if (!(l < r) || !(t < b)) return false;
  source = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
            static_cast<int32_t>(b)};
  return true;
}

bool GalleryWrapLayouter::DrawSides(const CVPI::GLRect& band, uint8_t* bandPixels) {
  if (wrap_->wrapType != 2 && wrap_->wrapType != 3) return true;
  LayoutInfo& image = page_->images.front();
  CVPI::Rect crop;
  if (!CropSource(image, crop)) return true;
  const int32_t w = image.decodedImageInfo->width;
  const int32_t h = image.decodedImageInfo->height;
  drawingSides_ = true;
  bool ok = true;
  for (const MirrorImageInfo& piece : wrap_->pieces) {
    flipKind_ = piece.flipKind;
    auto strips = wrap_->flippedTextures.find(piece.flipKind);
    if (strips == wrap_->flippedTextures.end()) continue;
    CVPI::GLRect dest = PieceDestination(piece);
    if (piece.flipKind != 0) dest = SnapToFrame(dest, piece.position, frame_);
    if (dest.IsEmpty() || !Overlaps(dest.top, dest.bottom, band.top, band.bottom)) continue;
    DrawImageInfo info;
    CVPI::Rect source;
    if (!MakeDrawImageInfo(image, dest, band, info) || !PieceSource(piece, crop, w, h, source))
      continue;
    info.source = source;
    const double tw = info.textureSpace.Width();
    const double th = info.textureSpace.Height();
    info.normalizedSource = {source.left / tw, source.top / th, source.right / tw,
                             source.bottom / th};
    info.textures = std::move(strips->second);
    ok = DrawImage(info, band, bandPixels, true);
    strips->second = std::move(info.textures);
    if (!ok || Context().IsCancelled()) {
      ok = false;
      break;
    }
  }
  drawingSides_ = false;
  flipKind_ = 0;
  return ok;
}

bool GalleryWrapLayouter::PreparePrint() {
  if (!AbsPageLayouter::PreparePrint()) return false;
  if (page_ != nullptr && !page_->images.empty()) frame_ = PrintDestination(page_->images.front());
  return true;
}

bool GalleryWrapLayouter::PrintBackground(IPrintingDrawer& drawer) {
  if (!AbsPageLayouter::PrintBackground(drawer) || wrap_ == nullptr) return false;
  const CVPI::Color trim(wrap_->trimColor);
  // The trim thickness is taken in layout units here, as the lines are.
  const double half = wrap_->trimThickness * scale_ / 2;
  for (const CVPI::GLRect& line : trimLines_) {
    CVPI::GLRect r = line;
    if (line.left == line.right) {
      r.left -= half;
      r.right += half;
    } else {
      r.top -= half;
      r.bottom += half;
    }
    if (landscape_) r = RotateForLandscape(r);
    if (!drawer.FillRect(r, trim.Red() / 255.0, trim.Green() / 255.0, trim.Blue() / 255.0))
      return false;
  }
  if (wrap_->wrapType == 1) {
    const CVPI::Color side(wrap_->sideColor);
    const CVPI::GLRect area = landscape_ ? RotateForLandscape(wrapArea_) : wrapArea_;
    if (!drawer.FillRect(area, side.Red() / 255.0, side.Green() / 255.0, side.Blue() / 255.0))
      return false;
    if (page_ != nullptr && !page_->images.empty()) {
      const CVPI::GLRect f = PrintDestination(page_->images.front());
      if (!drawer.FillRect(landscape_ ? RotateForLandscape(f) : f, 1, 1, 1)) return false;
    }
  }
  return true;
}

bool GalleryWrapLayouter::PrintExtras(IPrintingDrawer& drawer) {
  if (wrap_ == nullptr || (wrap_->wrapType != 2 && wrap_->wrapType != 3)) return true;
  if (page_ == nullptr || page_->images.empty()) return true;
  const int32_t n = wrap_->SideBlurRadius();
  if (wrap_->wrapType == 3 && n == 0) return true;
  for (int side = 0; side < 4; ++side) {
    if (!PrintSide(drawer, side, n)) return false;
    Context().ReportPageStage(side, 4, 3);
    if (Context().IsCancelled()) return false;
  }
  return true;
}

// One side of a wrap type 2 or 3 canvas for printing: the photograph's
// strips that fall on the side are rendered at one pixel per page unit
// into a white bitmap twice as deep as the side (half on the canvas, half
// outside it), wrap type 2 reflects the half on the canvas outwards, the
// result is blurred by the side's radius and printed clipped to the outer
// half. Sides: 0 top, 1 right, 2 bottom, 3 left.
bool GalleryWrapLayouter::PrintSide(IPrintingDrawer& drawer, int side, int32_t blurRadius) {
  LayoutInfo& image = page_->images.front();
  SetCurrentImage(&image);
  const double E = wrap_->thickness + wrap_->extension;
  const CVPI::GLRect& F = image.location;  // page units from the margin origin
  CVPI::GLRect area;                       // the side bitmap in page units
  switch (side) {
    case 0: area = {F.left - E, F.top - E, F.right + E, F.top + E}; break;
    case 1: area = {F.right - E, F.top - E, F.right + E, F.bottom + E}; break;
    case 2: area = {F.left - E, F.bottom - E, F.right + E, F.bottom + E}; break;
    default: area = {F.left - E, F.top - E, F.left + E, F.bottom + E}; break;
  }
  const double bwd = std::floor(area.Width() + 0.5);
  const double bhd = std::floor(area.Height() + 0.5);
  if (!(bwd >= 1 && bhd >= 1 && bwd <= kMaxSide && bhd <= kMaxSide)) return true;
  const int32_t bw = static_cast<int32_t>(bwd);
  const int32_t bh = static_cast<int32_t>(bhd);
  MemoryPrintingDrawer memory(bw, bh);
  if (!memory.Ok()) return false;
  // The half against the canvas, narrowed to the canvas when E is larger.
  const double depthX = std::min(E, F.Width());
  const double depthY = std::min(E, F.Height());
  CVPI::GLRect inner;
  int direction = 0;
  switch (side) {
    case 0:
      inner = {0, E, bwd, E + depthY};
      direction = 3;
      break;
    case 1:
      inner = {E - depthX, 0, E, bhd};
      direction = 0;
      break;
    case 2:
      inner = {0, E - depthY, bwd, E};
      direction = 2;
      break;
    default:
      inner = {E, 0, E + depthX, bhd};
      direction = 1;
      break;
  }
  if (wrap_->wrapType == 2 && !memory.SetClip(inner)) return false;
  DrawImageInfo info;
  const CVPI::GLRect frame{F.left - area.left, F.top - area.top, F.right - area.left,
                           F.bottom - area.top};
  if (MakeDrawImageInfo(image, frame, {0, 0, bwd, bhd}, info)) {
    for (const CVPI::TextureBox& strip : image.textures) {
      if (!PrintStrip(memory, info, strip, frame, {0, 0, bwd, bhd}, false)) return false;
    }
  }
  if (wrap_->wrapType == 2 && !memory.ClearClip()) return false;
  std::vector<uint8_t> pixels;
  int32_t w = 0;
  int32_t h = 0;
  if (!memory.Capture(pixels, w, h)) return false;
  if (wrap_->wrapType == 2) {
    const CI::PixelRect r{static_cast<int32_t>(std::floor(inner.left + 0.5)),
                          static_cast<int32_t>(std::floor(inner.top + 0.5)),
                          static_cast<int32_t>(std::floor(inner.right + 0.5)),
                          static_cast<int32_t>(std::floor(inner.bottom + 0.5))};
    if (!r.IsEmpty()) CI::MirrorBorder(pixels.data(), w, h, r, direction, false);
  }
  if (blurRadius > 0 &&
      !CI::ImageEnhancement(false).GaussianBlur(pixels.data(), w, h, blurRadius)) {
    return false;
  }
  // Printed clipped to the outer half, placed with the printing rule.
  CVPI::GLRect outer;
  switch (side) {
    case 0: outer = {area.left, area.top, area.right, F.top}; break;
    case 1: outer = {F.right, area.top, area.right, area.bottom}; break;
    case 2: outer = {area.left, F.bottom, area.right, area.bottom}; break;
    default: outer = {area.left, area.top, F.left, area.bottom}; break;
  }
  auto place = [this](const CVPI::GLRect& r) {
    LayoutInfo tmp;
    tmp.location = r;
    const CVPI::GLRect d = PrintDestination(tmp);
    return landscape_ ? RotateForLandscape(d) : d;
  };
  const CVPI::GLRect dest = place(area);
  const CVPI::GLRect clip = place(outer);
  StripPixels sp;
  sp.data = pixels.data();
  sp.width = w;
  sp.height = h;
  sp.bytesPerChannel = 1;
  sp.order = StripPixels::Order::kRGBA;
  sp.stride = static_cast<uint64_t>(w) * 4u;
  const CVPI::Rect stripRect = landscape_ ? CVPI::Rect{0, 0, h, w} : CVPI::Rect{0, 0, w, h};
  const int32_t background = IsPrintBackground() ? GetBackgroundColor() : 0xFFFFFF;
  if (!drawer.SetClip(clip)) return false;
  const bool ok = drawer.DrawStrip(
      dest, sp, stripRect, background,
      {0, 0, static_cast<double>(pageWidth_), static_cast<double>(pageHeight_)}, landscape_);
  SetCurrentImage(nullptr);
  return drawer.ClearClip() && ok;
}
