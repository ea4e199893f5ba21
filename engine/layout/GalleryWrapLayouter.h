// Layouter of layout type 2, a canvas (gallery) wrap: one photograph on
// the canvas, sides of a flat colour (wrap type 1), of the photograph's
// mirrored edge bands (wrap type 2) or of the photograph continuing round
// the edge (wrap type 3), and optional trim marks.
//
// The photograph is positioned from the printer margins (the page margins
// are not used). The side pieces are prepared by the gallery-wrap image
// information getter into the page's GalleryWrapInfo.
#pragma once

#include <vector>

#include "engine/layout/StandardPageLayouter.h"

class GalleryWrapLayouter : public StandardPageLayouter {
 public:
  using StandardPageLayouter::StandardPageLayouter;
  bool Init(PageInfo* page, bool relative, double scale, bool landscape,
            bool useDeviceArea) override;
  bool DrawBand(const CVPI::GLRect& band, uint8_t* bandPixels) override;
  bool PreparePrint() override;
  bool PrintBackground(IPrintingDrawer& drawer) override;
  bool PrintExtras(IPrintingDrawer& drawer) override;
  // The sides draw the photograph's strips again.
  bool DrawsStripsAgain() const override { return true; }

  const std::vector<CVPI::GLRect>& TrimLines() const { return trimLines_; }
  const CVPI::GLRect& WrapArea() const { return wrapArea_; }
  // Layout rectangle of a side piece (before it is snapped to the frame).
  CVPI::GLRect PieceDestination(const MirrorImageInfo& piece) const;
  // Snaps the edge of a flipped piece that touches the photograph to the
  // photograph's frame.
  static CVPI::GLRect SnapToFrame(const CVPI::GLRect& r, int32_t position,
                                  const CVPI::GLRect& frame);
  // The piece's source in display pixels of the (flipped) photograph; false
  // when nothing of it lies inside the photograph.
  bool PieceSource(const MirrorImageInfo& piece, const CVPI::Rect& crop, int32_t width,
                   int32_t height, CVPI::Rect& source) const;
  // Printing: where a side piece lands in layout units (printing rule,
  // snapped to the photograph's frame when flipped; before the landscape
  // turn).
  CVPI::GLRect PrintPieceDestination(const MirrorImageInfo& piece) const;

  // Largest side of a side piece's bitmap in one go: longer pieces are
  // printed in tiles (the drawing layer's bitmaps stay far below its
  // 32767-pixel limit whatever the page's length).
  static constexpr int32_t kTile = 4096;
  void SetPieceTile(int32_t pixels) { tile_ = pixels > 0 ? pixels : kTile; }

 private:
  bool DrawSides(const CVPI::GLRect& band, uint8_t* bandPixels);
  bool PrintPiece(IPrintingDrawer& drawer, const MirrorImageInfo& piece, const CVPI::Rect& crop,
                  int32_t blur);
  bool RenderPiecePart(const LayoutInfo& image, const CVPI::Rect& crop, const CVPI::GLRect& part,
                       int32_t width, int32_t height, double qx, double qy, int32_t blur,
                       std::vector<uint8_t>& out);
  bool PrintBitmap(IPrintingDrawer& drawer, const CVPI::GLRect& place,
                   const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
  GalleryWrapInfo* wrap_ = nullptr;
  CVPI::GLRect wrapArea_;
  std::vector<CVPI::GLRect> trimLines_;
  CVPI::GLRect frame_;
  int32_t tile_ = kTile;
};
