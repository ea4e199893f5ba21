/*
 * Lays out and draws a canvas-wrap page. Init sizes the page and builds the trim lines and the
 * wrap area, and every later call reads wrap_, trimLines_ and wrapArea_. For thumbnails, DrawBand
 * paints each band in this order: side fill, frame lines, photograph, side pieces, trim lines. For
 * printing, PreparePrint sets frame_ from the printing rule, and PrintExtras then snaps each
 * flipped piece to it. PrintPiece renders each piece from the photograph's strips in tiles,
 * blurred and flipped as the piece needs. PieceSource and SnapToFrame serve both paths, so
 * thumbnail and print take the same part of the photograph.
 */
#include "engine/layout/GalleryWrapLayouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/ErrorDetail.h"
#include "engine/image/PixelFilters.h"
#include "engine/image/PixelOps.h"
#include "engine/layout/MemoryPrintingDrawer.h"

namespace {
// True when the half-open ranges [a0, a1) and [b0, b1) share a point; ranges that only touch, such
// as 0..10 and 10..20, do not overlap.
bool Overlaps(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }
// Halves round upward, negatives included: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }
}  // namespace

bool GalleryWrapLayouter::Init(PageInfo* page, bool relative, double scale, bool landscape,
                               bool useDeviceArea) {
  CVPI::GLRect pm;
  if (!InitPageSize(page, relative, scale, landscape, useDeviceArea, pm)) return false;
  wrap_ = page->galleryWrap.get();
  // Without gallery-wrap information Init fails, after the page size has already been set up.
  if (wrap_ == nullptr) return false;
  margins_ = pm;
  // With relative coordinates the margins are taken off the page and the origin becomes zero; a
  // page that shrinks below one pixel either way fails. Example: width 1000 with margins 30 and 20
  // leaves 950.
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
  // Makes 16 ticks of length L, four per sheet side, at offsets L+E, L+E+T, L+E+T+W and L+E+T+W+T
  // from the margin corner (ys likewise with Hc). Vertical ticks lie in the strip above my+L and
  // below bottomY; horizontal ticks lie left of mx+L and right of rightX.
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
  // B is the rounded trim strip, zero without marks. The area spans A + canvas + A pixels, each
  // part floored on its own, and is cut at the printable area. Example: scale 2, thickness 10,
  // extension 5 and canvas width 100.4 give A = 30 and a width of 30 + 200 + 30 = 260.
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

bool GalleryWrapLayouter::DrawBand(const CVPI::GLRect& band, uint8_t* bandPixels) {
  if (page_ == nullptr || wrap_ == nullptr || ImageDrawer() == nullptr) return false;
  // frame_ is recomputed for each band from the thumbnail rule before anything snaps to it.
  if (!page_->images.empty()) frame_ = ThumbnailDestination(page_->images.front());
  // Wrap type 1 fills the whole wrap area with the side colour and then the frame with white, so
  // the colour shows only outside the frame.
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
      // The strips are moved into info and moved back whether drawing succeeds or not, so each
      // band reuses them without a deep pixel copy.
      info.textures = std::move(image.textures);
      const bool ok = DrawImage(info, band, bandPixels, false);
      image.textures = std::move(info.textures);
      if (!ok) return false;
    }
    // DrawSides returns at once for wrap types other than 2 and 3.
    if (!DrawSides(band, bandPixels)) return false;
  }
  SetCurrentImage(nullptr);
  // Trim lines come last, over everything else, at the trim thickness in layout pixels.
  if (!trimLines_.empty() &&
      !ImageDrawer()->DrawLines(trimLines_, wrap_->trimThickness * scale_, band, bandPixels)) {
    return false;
  }
  // A cancellation makes the band fail even when every drawing call succeeded.
  return !Context().IsCancelled();
}

// Left and top are rounded half up after scaling and adding the margin; width and height are
// rounded on their own, so equal sizes stay equal. Example: left 10.3, width 4.2, scale 2 and
// margin 5 give left 26 and right 26 + 8 = 34.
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
  // Positions 0 to 2 lie above the frame, 3 and 4 to its left and right, and 5 to 7 below it. The
  // sides that face the frame take the frame's edges, and edge pieces also take its span, so piece
  // and photograph meet exactly. Other positions return r unchanged.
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
  // Bit 1 mirrors across the width and bit 2 across the height. Example: with width 4000, crop
  // 0..3000 becomes 1000..4000.
  if (piece.flipKind & 1) c = {width - crop.right, c.top, width - crop.left, c.bottom};
  if (piece.flipKind & 2) c = {c.left, height - crop.bottom, c.right, height - crop.top};
  // f turns page units into photograph pixels using the crop's height. Type 3 spreads the crop
  // over the canvas plus both sides; other types spread it over the canvas alone. Example: crop
  // height 3000, canvas 20 and E 1.5 give f = 150, or 3000/23 ≈ 130.4 for type 3. The same f
  // serves both axes.
  const double E = wrap_->thickness + wrap_->extension;
  const double C = wrap_->canvas.Height();
  const double denominator = wrap_->wrapType == 3 ? C + 2 * E : C;
  // The negated test also rejects NaN.
  if (!(denominator > 0)) return false;
  const double f = static_cast<double>(c.Height()) / denominator;
  const CVPI::GLRect& s = piece.source;
  // Offsets and sizes round separately: a source 1.5 units wide with f = 150 gives floor(225.5) =
  // 225 pixels.
  const double left = c.left + std::floor(s.left * f + 0.5);
  const double top = c.top + std::floor(s.top * f + 0.5);
  const double right = left + std::floor(s.Width() * f + 0.5);
  const double bottom = top + std::floor(s.Height() * f + 0.5);
  // Never outside the photograph.
  const double l = std::clamp(left, 0.0, static_cast<double>(width));
  const double t = std::clamp(top, 0.0, static_cast<double>(height));
  const double r = std::clamp(right, 0.0, static_cast<double>(width));
  const double b = std::clamp(bottom, 0.0, static_cast<double>(height));
  // A piece wholly outside the photograph clamps to an empty rectangle, and source is left
  // untouched.
  if (!(l < r) || !(t < b)) return false;
  source = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
            static_cast<int32_t>(b)};
  return true;
}

bool GalleryWrapLayouter::DrawSides(const CVPI::GLRect& band, uint8_t* bandPixels) {
  if (wrap_->wrapType != 2 && wrap_->wrapType != 3) return true;
  LayoutInfo& image = page_->images.front();
  CVPI::Rect crop;
  // Without a usable crop the sides are not drawn, and this is not an error.
  if (!CropSource(image, crop)) return true;
  const int32_t w = image.decodedImageInfo->width;
  const int32_t h = image.decodedImageInfo->height;
  bool ok = true;
  for (const MirrorImageInfo& piece : wrap_->pieces) {
    auto strips = wrap_->flippedTextures.find(piece.flipKind);
    // Pieces whose flip kind has no prepared strips are skipped.
    if (strips == wrap_->flippedTextures.end()) continue;
    CVPI::GLRect dest = PieceDestination(piece);
    // Flipped pieces snap to the frame_ that DrawBand set for this band; unflipped pieces keep
    // their own rectangle.
    if (piece.flipKind != 0) dest = SnapToFrame(dest, piece.position, frame_);
    if (dest.IsEmpty() || !Overlaps(dest.top, dest.bottom, band.top, band.bottom)) continue;
    DrawImageInfo info;
    CVPI::Rect source;
    // A piece whose info or source cannot be made is skipped, not treated as a failure.
    if (!MakeDrawImageInfo(image, dest, band, info) || !PieceSource(piece, crop, w, h, source))
      continue;
    // PieceSource's rectangle replaces the one MakeDrawImageInfo derived, and its normalized form
    // is recomputed. Example: left 300 in a texture space 6000 wide gives 0.05.
    info.source = source;
    const double tw = info.textureSpace.Width();
    const double th = info.textureSpace.Height();
    info.normalizedSource = {source.left / tw, source.top / th, source.right / tw,
                             source.bottom / th};
    // The flipped strips are moved in and back, so they stay with wrap_ for later pieces and
    // bands.
    info.textures = std::move(strips->second);
    ok = DrawImage(info, band, bandPixels, true);
    strips->second = std::move(info.textures);
    // The first failure or cancellation ends the loop and fails the band.
    if (!ok || Context().IsCancelled()) {
      ok = false;
      break;
    }
  }
  return ok;
}

bool GalleryWrapLayouter::PreparePrint() {
  if (!AbsPageLayouter::PreparePrint()) return false;
  // frame_ is set here from the printing rule, before PrintExtras snaps pieces to it through
  // PrintPieceDestination.
  if (page_ != nullptr && !page_->images.empty()) frame_ = PrintDestination(page_->images.front());
  return true;
}

bool GalleryWrapLayouter::PrintBackground(IPrintingDrawer& drawer) {
  if (!AbsPageLayouter::PrintBackground(drawer) || wrap_ == nullptr) return false;
  const CVPI::Color trim(wrap_->trimColor);
  // The trim thickness is taken in layout units here, as the lines are.
  const double half = wrap_->trimThickness * scale_ / 2;
  // Each line is widened across its length into a filled rectangle: vertical lines (left == right)
  // grow sideways, others grow up and down. Example: thickness 0.5 at scale 10 makes a line at x
  // 100 span 97.5 to 102.5.
  for (const CVPI::GLRect& line : trimLines_) {
    CVPI::GLRect r = line;
    if (line.left == line.right) {
      r.left -= half;
      r.right += half;
    } else {
      r.top -= half;
      r.bottom += half;
    }
    // The landscape turn comes after widening.
    if (landscape_) r = RotateForLandscape(r);
    // Colour bytes become fractions: 0xFF8000 gives 1, about 0.502 and 0.
    if (!drawer.FillRect(r, trim.Red() / 255.0, trim.Green() / 255.0, trim.Blue() / 255.0))
      return false;
  }
  // As in DrawBand: side colour over the wrap area, then white over the photograph's printed
  // rectangle.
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
  // Other wrap types, an empty page or an unusable crop print nothing and succeed.
  if (wrap_ == nullptr || (wrap_->wrapType != 2 && wrap_->wrapType != 3)) return true;
  if (page_ == nullptr || page_->images.empty()) return true;
  LayoutInfo& image = page_->images.front();
  CVPI::Rect crop;
  if (!CropSource(image, crop)) return true;
  // The photograph stays current for every piece and is cleared after the loop, even after a
  // failure.
  SetCurrentImage(&image);
  const int32_t blur = wrap_->SideBlurRadius();
  const size_t count = wrap_->pieces.size();
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    ok = PrintPiece(drawer, wrap_->pieces[i], crop, blur);
    // Progress is reported after each piece as i of count, so four pieces report 0 through 3 of 4.
    Context().ReportPageStage(static_cast<double>(i), static_cast<double>(count), 3);
    if (Context().IsCancelled()) ok = false;
  }
  SetCurrentImage(nullptr);
  return ok;
}

CVPI::GLRect GalleryWrapLayouter::PrintPieceDestination(const MirrorImageInfo& piece) const {
  // A temporary LayoutInfo lets the photograph's PrintDestination rule place the piece. The result
  // depends on frame_, which is valid only after PreparePrint.
  LayoutInfo placed;
  placed.location = piece.destination;
  const CVPI::GLRect dest = PrintDestination(placed);
  return piece.flipKind != 0 ? SnapToFrame(dest, piece.position, frame_) : dest;
}

// One side piece for printing, as the thumbnail draws it: the piece's part
// of the photograph (PieceSource, in the flipped copy's coordinates) in the
// piece's place (snapped to the photograph's frame when flipped). The part
// is rendered from the photograph's strips at one pixel per page unit of
// the piece, in tiles of at most tile_ pixels a side; each tile is rendered
// with `blur` pixels more of the photograph's crop around it, blurred with
// that radius (the thumbnail blurs the whole photograph), cut back, flipped
// and printed into its share of the piece's place.
bool GalleryWrapLayouter::PrintPiece(IPrintingDrawer& drawer, const MirrorImageInfo& piece,
                                     const CVPI::Rect& crop, int32_t blur) {
  LayoutInfo& image = page_->images.front();
  const int32_t w = image.decodedImageInfo->width;
  const int32_t h = image.decodedImageInfo->height;
  CVPI::Rect source;
  // A piece with nothing inside the photograph, or with an empty place, is skipped, not failed.
  if (!PieceSource(piece, crop, w, h, source)) return true;
  const CVPI::GLRect dest = PrintPieceDestination(piece);
  if (dest.IsEmpty()) return true;
  // The piece's bitmap, one pixel per page unit.
  const double bw = std::max(1.0, std::floor(piece.destination.Width() + 0.5));
  const double bh = std::max(1.0, std::floor(piece.destination.Height() + 0.5));
  const double qx = bw / source.Width();  // bitmap pixels per photograph pixel
  const double qy = bh / source.Height();
  // Tiles run row by row. Example: bw 10000 with tile_ 4096 gives tiles at 0, 4096 and 8192, which
  // are 4096, 4096 and 1808 wide.
  for (double ty = 0; ty < bh; ty += tile_) {
    for (double tx = 0; tx < bw; tx += tile_) {
      const double tw = std::min<double>(tile_, bw - tx);
      const double th = std::min<double>(tile_, bh - ty);
      // The tile's part of the photograph in the flipped copy's
      // coordinates, then in the photograph's own.
      CVPI::GLRect part{source.left + tx / qx, source.top + ty / qy, source.left + (tx + tw) / qx,
                        source.top + (ty + th) / qy};
      // This maps the tile from flipped-copy coordinates back to the photograph's own; the
      // rendered pixels are flipped afterwards so they read as the flipped copy.
      if (piece.flipKind & 1) part = {w - part.right, part.top, w - part.left, part.bottom};
      if (piece.flipKind & 2) part = {part.left, h - part.bottom, part.right, h - part.top};
      std::vector<uint8_t> pixels;
      if (!RenderPiecePart(image, crop, part, static_cast<int32_t>(tw), static_cast<int32_t>(th),
                           qx, qy, blur, pixels)) {
        return false;
      }
      const auto iw = static_cast<int32_t>(tw);
      const auto ih = static_cast<int32_t>(th);
      if (piece.flipKind & 1) CI::FlipHorizontal(pixels.data(), iw, ih, false);
      if (piece.flipKind & 2) CI::FlipVertical(pixels.data(), iw, ih, false);
      // Each tile takes the share of dest that matches its share of the bitmap, so tiles abut
      // without rounding gaps.
      CVPI::GLRect place{dest.left + dest.Width() * tx / bw, dest.top + dest.Height() * ty / bh,
                         dest.left + dest.Width() * (tx + tw) / bw,
                         dest.top + dest.Height() * (ty + th) / bh};
      if (landscape_) place = RotateForLandscape(place);
      if (!PrintBitmap(drawer, place, pixels, iw, ih)) return false;
    }
  }
  return true;
}

// The photograph's pixels of `part` (photograph pixels, display
// orientation) as a width x height R, G, B, A bitmap, blurred by `blur`
// bitmap pixels with as much of the crop around it as the blur reaches.
bool GalleryWrapLayouter::RenderPiecePart(const LayoutInfo& image, const CVPI::Rect& crop,
                                          const CVPI::GLRect& part, int32_t width, int32_t height,
                                          double qx, double qy, int32_t blur,
                                          std::vector<uint8_t>& out) {
  // The part grown by the blur's reach, kept inside the crop.
  const CVPI::GLRect grown{std::max<double>(crop.left, part.left - blur / qx),
                           std::max<double>(crop.top, part.top - blur / qy),
                           std::min<double>(crop.right, part.right + blur / qx),
                           std::min<double>(crop.bottom, part.bottom + blur / qy)};
  // ox and oy give where part starts inside the grown bitmap, and the margin shrinks near the
  // crop's edge. Example: qx 2, blur 8, part.left 100 and crop.left 98 give grown.left 98 and ox =
  // floor(4.5) = 4 instead of 8.
  const auto ox = static_cast<int32_t>(std::floor((part.left - grown.left) * qx + 0.5));
  const auto oy = static_cast<int32_t>(std::floor((part.top - grown.top) * qy + 0.5));
  // The bitmap is at least ox + width by oy + height, so the row copy below stays inside it even
  // when rounding shortens grown.
  const int32_t gw =
      std::max(ox + width, static_cast<int32_t>(std::floor(grown.Width() * qx + 0.5)));
  const int32_t gh =
      std::max(oy + height, static_cast<int32_t>(std::floor(grown.Height() * qy + 0.5)));
  MemoryPrintingDrawer memory(gw, gh);
  if (!memory.Ok()) {
    RaiseErrorDetail(ErrorCode::kDrawing, "gallery-wrap side too large to render");
    return false;
  }
  // The crop placed so that `grown` fills the bitmap.
  const CVPI::GLRect frame{(crop.left - grown.left) * qx, (crop.top - grown.top) * qy,
                           (crop.right - grown.left) * qx, (crop.bottom - grown.top) * qy};
  // The whole bitmap serves as the band, so the crop is drawn at qx, qy pixels per photograph
  // pixel with grown's corner at 0, 0.
  const CVPI::GLRect area{0, 0, static_cast<double>(gw), static_cast<double>(gh)};
  DrawImageInfo info;
  // When MakeDrawImageInfo fails nothing is drawn, and the capture below still runs.
  if (MakeDrawImageInfo(image, frame, area, info)) {
    for (const CVPI::TextureBox& strip : image.textures) {
      // Only the strips that hold rows of the part.
      if (strip.textureRect.bottom <= grown.top || strip.textureRect.top >= grown.bottom) continue;
      if (!PrintStrip(memory, info, strip, frame, area, false)) return false;
    }
  }
  std::vector<uint8_t> pixels;
  int32_t cw = 0;
  int32_t ch = 0;
  if (!memory.Capture(pixels, cw, ch)) return false;
  // The blur covers the whole grown bitmap, so the part's edge pixels mix with real neighbours
  // from the crop; radius 0 skips it.
  if (blur > 0 && !CI::PixelFilters(false).GaussianBlur(pixels.data(), cw, ch, blur)) {
    return false;
  }
  // Rows are copied starting at (ox, oy) of the capture, which drops the blur margin.
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(
        &out[static_cast<size_t>(y) * static_cast<size_t>(width) * 4u],
        &pixels[(static_cast<size_t>(y + oy) * static_cast<size_t>(cw) + static_cast<size_t>(ox)) *
                4u],
        static_cast<size_t>(width) * 4u);
  }
  return true;
}

// An 8-bit R, G, B, A bitmap printed into `place` (layout units, turned
// already when landscape), at the page's depth.
bool GalleryWrapLayouter::PrintBitmap(IPrintingDrawer& drawer, const CVPI::GLRect& place,
                                      const std::vector<uint8_t>& rgba, int32_t width,
                                      int32_t height) {
  std::vector<uint8_t> wide;
  StripPixels sp;
  sp.data = rgba.data();
  sp.width = width;
  sp.height = height;
  sp.bytesPerChannel = 1;
  sp.order = StripPixels::Order::kRGBA;
  sp.stride = static_cast<uint64_t>(width) * 4u;
  if (bitDepth_ == 16) {
    // Widened as the page's flat colours are: v x 257.
    wide.resize(rgba.size() * 2);
    // 0 stays 0 and 255 becomes 65535; memcpy stores each value in native byte order.
    for (size_t i = 0; i < rgba.size(); ++i) {
      const auto v = static_cast<uint16_t>(rgba[i] * 257);
      std::memcpy(&wide[2 * i], &v, 2);
    }
    sp.data = wide.data();
    sp.bytesPerChannel = 2;
    // At two bytes per channel a pixel takes 8 bytes, so the row stride doubles.
    sp.stride *= 2;
  }
  // In landscape the strip rectangle swaps width and height.
  const CVPI::Rect stripRect =
      landscape_ ? CVPI::Rect{0, 0, height, width} : CVPI::Rect{0, 0, width, height};
  // The background is the page's colour when the page prints a background, and white otherwise.
  const int32_t background = IsPrintBackground() ? GetBackgroundColor() : 0xFFFFFF;
  const CVPI::GLRect pageRect{0, 0, static_cast<double>(pageWidth_),
                              static_cast<double>(pageHeight_)};
  // The clip keeps the strip inside place and is cleared even when drawing fails; both steps must
  // succeed.
  if (!drawer.SetClip(place)) return false;
  const bool ok = drawer.DrawStrip(place, sp, stripRect, background, pageRect, landscape_);
  return drawer.ClearClip() && ok;
}
