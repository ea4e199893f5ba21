/*
 * Reads each placed photograph's image document and EXIF document, fills its LayoutInfo and cuts
 * it into strip textures. ReadImages walks the page's images in order and runs ReadOne and then
 * PrepareWrap for each. It stops with -1 at the first failure or cancellation. ReadOne picks one
 * of three builders: BuildPrintTextures when printing, which only cuts empty strips;
 * BuildSampledTextures for enhanced thumbnails whose placement is small; otherwise
 * BuildPreviewTextures, which loads and turns the whole raw file and fills the strips through
 * CutFilledStrips. The gallery-wrap getter's PrepareWrap adds blurred, flipped copies and the
 * eight side pieces.
 */
#include "engine/layout/ImageInfoGetter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/JsonKeys.h"
#include "engine/core/UtilPosix.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/PixelOps.h"
#include "engine/layout/AbsPageLayouter.h"
#include "engine/layout/IPageLayouter.h"
#include "engine/layout/StripGeometry.h"
#include "platform/draw/Canvas.h"

namespace {

// Bounds are inclusive; 0, which is what a missing key reads as, and negative sizes fail.
bool SizeUsable(int64_t v) { return v >= 1 && v <= IPageLayouter::kMaxSide; }

// EXIF sizes are decimal text; a number is taken too.
int64_t ExifInt(const JsonParameter& d, const char* key) {
  // A numeric value is truncated toward zero by the cast.
  if (d.IsNumber(key)) return static_cast<int64_t>(d.GetNumber(key));
  const std::string text = d.GetString(key);
  if (text.empty()) return 0;
  char* end = nullptr;
  // strtoll skips leading blanks and stops at the first non-digit, so "4032 px" gives 4032; text
  // with no leading digits leaves end at the start and gives 0, which SizeUsable then rejects.
  const long long v = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str() ? static_cast<int64_t>(v) : 0;
}

}  // namespace

// Each strip gets its own buffer of width x 4 x strip-height bytes. On failure `out` may already
// hold the cut strips, some of them filled.
bool AbsImageInfoGetter::CutFilledStrips(const uint8_t* argb, int32_t width, int32_t height,
                                         int32_t rotation, std::vector<CVPI::TextureBox>& out) {
  // The rotation only reaches strips::Cut; the copy below reads source rows by textureRect.top, so
  // `argb` must already be in display orientation.
  out = strips::Cut(width, height, rotation);
  if (out.empty() || argb == nullptr) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(width) * 4u;
  for (CVPI::TextureBox& s : out) {
    const uint64_t rows = static_cast<uint64_t>(s.textureRect.Height());
    const uint64_t bytes = rowBytes * rows;
    // A failed allocation returns false instead of throwing.
    std::unique_ptr<uint8_t[]> px(new (std::nothrow) uint8_t[bytes]);
    if (!px) return false;
    for (uint64_t r = 0; r < rows; ++r) {
      const int64_t y = s.textureRect.top + static_cast<int64_t>(r);
      // Rows past the image's last row are the texture's padding up to TextureHeight; they are
      // zeroed, alpha 0 included, and the strip ends there.
      if (y >= height) {
        std::memset(px.get() + r * rowBytes, 0, (rows - r) * rowBytes);
        break;
      }
      const uint8_t* src = argb + static_cast<uint64_t>(y) * rowBytes;
      uint8_t* dst = px.get() + r * rowBytes;
      for (int32_t x = 0; x < width; ++x) {
        // Byte order turns A, R, G, B into R, G, B, A, e.g. {255, 10, 20, 30} becomes {10, 20, 30,
        // 255}.
        dst[x * 4 + 0] = src[x * 4 + 1];
        dst[x * 4 + 1] = src[x * 4 + 2];
        dst[x * 4 + 2] = src[x * 4 + 3];
        dst[x * 4 + 3] = src[x * 4 + 0];
      }
    }
    s.pixels = std::move(px);
    s.pixelBytes = bytes;
  }
  return true;
}

int AbsImageInfoGetter::ReadImages(const JsonParameter& document, PageInfo* page,
                                   int32_t bitDepth) {
  if (page == nullptr) return -1;
  // Any depth other than 16, e.g. 12 or 0, is taken as 8; BuildPrintTextures puts bitDepth_ into
  // the decoded image info.
  bitDepth_ = bitDepth == 16 ? 16 : 8;
  for (LayoutInfo& image : page->images) {
    if (cancelled_ && cancelled_()) return -1;
    if (ReadOne(*page, image) != 0) return -1;
    // PrepareWrap must run before decodedImage is cleared, because the gallery-wrap getter blurs
    // the decoded pixels for the thumbnail's side copies.
    if (PrepareWrap(page) != 0) return -1;
    // The strips hold the pixels from here on; the decoded copy would only
    // double the memory of a thumbnail.
    if (image.decodedImage) image.decodedImage->Clear();
  }
  return 0;
}

int AbsImageInfoGetter::ReadOne(PageInfo& page, LayoutInfo& image) {
  JsonParameter doc;
  // A photograph without a parseable object document returns 0 and is not drawn. Its LayoutInfo is
  // left as it was.
  if (image.imageDocument.empty() || doc.Parse(image.imageDocument) != 0 || !doc.IsObjectRoot()) {
    return 0;  // kept unchanged; it is not drawn
  }
  CVPI::PosixUtil util;
  std::string exifPath = doc.GetString(JKEY_EXIF_JSON_PATH);
  // Thumbnails read the thumbnail counterpart of the EXIF path; a failed mapping fails the page.
  if (!printing_ && !util.ThumbnailPath(exifPath, exifPath)) return -1;
  exif_ = std::make_unique<JsonParameter>();
  if (exifPath.empty() || exif_->LoadFile(exifPath) != 0 || !exif_->IsObjectRoot()) return -1;

  // For a turned rotation, both the full and the display sizes are exchanged, so that every size
  // below is in display orientation.
  const bool turned = LayoutInfo::IsTurned(image.rotation);
  int64_t fullW = ExifInt(*exif_, JKEY_EXIF_PIXEL_WIDTH);
  int64_t fullH = ExifInt(*exif_, JKEY_EXIF_PIXEL_HEIGHT);
  if (turned) std::swap(fullW, fullH);
  int64_t w = doc.GetInt(JKEY_RAW_IMAGE_WIDTH);
  int64_t h = doc.GetInt(JKEY_RAW_IMAGE_HEIGHT);
  if (turned) std::swap(w, h);
  image.rawPath = doc.GetString(JKEY_DST_RAW_IMAGE_PATH);
  const PageColorType colorType =
      page.colorSettings ? page.colorSettings->colorType : PageColorType::kDriverManaged;
  const bool enhanced = IsEnhanced(colorType);

  // Printing takes the display size from the image document, clamps the full size into
  // 0..INT32_MAX and cuts empty strips; the colour match is read from the image document.
  if (printing_) {
    if (!SizeUsable(w) || !SizeUsable(h)) return -1;
    image.fullWidth = static_cast<int32_t>(std::clamp<int64_t>(fullW, 0, INT32_MAX));
    image.fullHeight = static_cast<int32_t>(std::clamp<int64_t>(fullH, 0, INT32_MAX));
    image.tempImagePath = doc.GetString(JKEY_TMP_IMAGE_PATH);
    if (BuildPrintTextures(image, static_cast<int32_t>(w), static_cast<int32_t>(h),
                           image.rotation) != 0) {
      return -1;
    }
    image.colorMatch->Read(doc, colorType);
    return 0;
  }
  // Without enhancement, the display size comes from the EXIF document's raw-size keys and the raw
  // path is mapped to its thumbnail file. Enhanced types keep the image document's size and raw
  // path.
  if (!enhanced) {
    w = exif_->GetInt(JKEY_RAW_IMAGE_WIDTH);
    h = exif_->GetInt(JKEY_RAW_IMAGE_HEIGHT);
    if (turned) std::swap(w, h);
    if (!util.ThumbnailPath(image.rawPath, image.rawPath)) return -1;
  }
  if (!SizeUsable(w) || !SizeUsable(h)) return -1;
  image.fullWidth = static_cast<int32_t>(std::clamp<int64_t>(fullW, 0, INT32_MAX));
  image.fullHeight = static_cast<int32_t>(std::clamp<int64_t>(fullH, 0, INT32_MAX));
  const int sampled =
      enhanced ? BuildSampledTextures(image, static_cast<int32_t>(w), static_cast<int32_t>(h)) : 0;
  if (sampled < 0) return -1;
  if (sampled == 0 && BuildPreviewTextures(image, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                           image.rotation) != 0) {
    return -1;
  }
  if (enhanced) image.colorMatch->imageProfilePath = exif_->GetString(JKEY_EXIF_PROFILE_PATH);
  return 0;
}

// width and height are in display orientation, while the raw file is stored unturned. For example,
// display 300 x 200 at rotation 90 reads a raw 200 x 300 file.
int AbsImageInfoGetter::BuildPreviewTextures(LayoutInfo& image, int32_t width, int32_t height,
                                             int32_t rotation) {
  if (!SizeUsable(width) || !SizeUsable(height)) return -1;
  const int32_t rot = LayoutInfo::NormalizeRotation(rotation);
  const bool turned = LayoutInfo::IsTurned(rot);
  const int32_t rawW = turned ? height : width;
  const int32_t rawH = turned ? width : height;
  const CI::TImageInfo rawInfo(rawW, rawH, 8, 4, CI::TImageInfo::kLayoutARGB);
  auto rep = std::make_unique<CI::ImageRep>();
  // The raw file must hold at least rawW x rawH x 4 bytes; a shorter file fails.
  if (!rep->LoadRaw(image.rawPath, rawInfo) || rep->GetPixels() == nullptr ||
      rep->GetPixels()->Length() < rawInfo.ImageBytes()) {
    return -1;
  }
  // The pixels are turned into a new buffer, and the info is set to the display size so that the
  // stored rep matches the strips.
  if (rot > 0) {
    const uint64_t bytes = rawInfo.ImageBytes();
    auto turnedPixels = std::make_unique<CI::CImageData>(static_cast<uint32_t>(bytes));
    if (turnedPixels->Data() == nullptr || !CI::RotateImage(rawW, rawH, 4, rep->GetPixels()->Data(),
                                                            turnedPixels->Data(), rot, false)) {
      return -1;
    }
    rep->SetPixels(std::move(turnedPixels));
    rep->SetInfo(
        std::make_unique<CI::TImageInfo>(width, height, 8, 4, CI::TImageInfo::kLayoutARGB));
  }
  std::vector<CVPI::TextureBox> strips;
  // The strips are cut over the display-size pixels. decodedImage keeps the whole image so that
  // the gallery-wrap preview can blur it.
  if (!CutFilledStrips(rep->GetPixels()->Data(), width, height, rotation, strips)) return -1;
  image.decodedImageInfo = std::make_unique<CI::TImageInfo>(rep->GetInfo()->CopyWithoutExif());
  image.decodedImage = std::move(rep);
  image.textures = std::move(strips);
  image.textureWidth = width;
  // The texture height is the padded height from StripGeometry, which can exceed the image height.
  image.textureHeight = static_cast<int32_t>(strips::TextureHeight(height));
  image.texturesPrepared = false;
  return 0;
}

int AbsImageInfoGetter::BuildSampledTextures(LayoutInfo& image, int32_t width, int32_t height) {
  // 0 means "not done", so that the caller falls back to BuildPreviewTextures; printing and an
  // unset scale always take that path.
  if (printing_ || !(thumbnailScale_ > 0) || !SizeUsable(width) || !SizeUsable(height)) return 0;
  const int32_t rot = LayoutInfo::NormalizeRotation(image.rotation);
  // The crop as the layouter will take it.
  LayoutInfo probe;
  probe.decodedImageInfo =
      std::make_unique<CI::TImageInfo>(width, height, 8, 4, CI::TImageInfo::kLayoutARGB);
  probe.fullWidth = image.fullWidth;
  probe.trimming = image.trimming;
  probe.rotation = image.rotation;
  CVPI::Rect crop;
  if (!AbsPageLayouter::CropSource(probe, crop)) return 0;
  // Placement size in thumbnail pixels, rounded to the nearest integer; for example, a location
  // 1000 units wide at scale 0.05 gives 50.
  const double dw = std::floor(image.location.Width() * thumbnailScale_ + 0.5);
  const double dh = std::floor(image.location.Height() * thumbnailScale_ + 0.5);
  // Only worth it when the placement is much smaller than the crop.
  if (!(dw >= 1 && dh >= 1) || dw * 2 > crop.Width() || dh * 2 > crop.Height()) return 0;
  const int32_t D = static_cast<int32_t>(dw);
  const int32_t Dh = static_cast<int32_t>(dh);
  const bool turned = LayoutInfo::IsTurned(rot);
  const int32_t rawW = turned ? height : width;
  const int32_t rawH = turned ? width : height;
  CI::CVTanuFileIn in;
  const uint64_t rowBytes = static_cast<uint64_t>(rawW) * 4u;
  // The raw file must hold rawW x rawH x 4 bytes, and its offsets must fit in 32 bits for ReadAt.
  if (!in.Open(image.rawPath) || !in.FitsIn32Bits() ||
      in.Size() < rowBytes * static_cast<uint64_t>(rawH)) {
    return -1;
  }
  // Display pixel (px, py) lives at raw (x, y).
  const auto rawOf = [&](int64_t px, int64_t py, int64_t& x, int64_t& y) {
    // Undoes the display turn. At rotation 90 with raw 200 x 300, display (0, 0) maps to raw (0,
    // 299) and display (299, 199) maps to raw (199, 0).
    switch (rot) {
      case 90:
        x = py;
        y = rawH - 1 - px;
        break;
      case 180:
        x = rawW - 1 - px;
        y = rawH - 1 - py;
        break;
      case 270:
        x = rawW - 1 - py;
        y = px;
        break;
      default:
        x = px;
        y = py;
        break;
    }
  };
  std::vector<int64_t> cols(static_cast<size_t>(D));
  std::vector<int64_t> rows(static_cast<size_t>(Dh));
  for (int32_t d = 0; d < D; ++d)
    cols[d] = crop.left + platform::draw::NearestSourceIndex(d, crop.Width(), D);
  for (int32_t d = 0; d < Dh; ++d)
    rows[d] = crop.top + platform::draw::NearestSourceIndex(d, crop.Height(), Dh);
  std::vector<uint8_t> out(static_cast<size_t>(D) * Dh * 4u);
  std::vector<uint8_t> line(rowBytes);
  // -1 means no raw row is in `line` yet.
  int64_t loaded = -1;
  // Raw rows are read once each, in the order the turn visits them.
  const auto pixel = [&](int64_t x, int64_t y, uint8_t* dst) {
    // A raw row is read only when the requested row differs from the loaded one. The loop order at
    // the next branch therefore keeps reads to about one per distinct raw row.
    if (y != loaded) {
      // A failed or short read stops sampling with -1.
      if (!in.ReadAt(static_cast<uint64_t>(y) * rowBytes, line.data(),
                     static_cast<uint32_t>(rowBytes)) ||
          in.LastReadCount() != rowBytes) {
        return false;
      }
      loaded = y;
    }
    std::memcpy(dst, &line[static_cast<size_t>(x) * 4u], 4);
    return true;
  };
  // At 0 and 180 degrees a display row lies on one raw row; at 90 and 270 degrees a display column
  // does, so the loops are swapped to keep reads sequential.
  const bool rowsOuter = rot == 0 || rot == 180;  // a display row is a raw row
  if (rowsOuter) {
    for (int32_t j = 0; j < Dh; ++j)
      for (int32_t i = 0; i < D; ++i) {
        int64_t x = 0, y = 0;
        rawOf(cols[i], rows[j], x, y);
        // Whatever the loop order, `out` is filled in display row-major order, D pixels per row.
        if (!pixel(x, y, &out[(static_cast<size_t>(j) * D + i) * 4u])) return -1;
      }
  } else {
    for (int32_t i = 0; i < D; ++i)  // a display column is a raw row
      for (int32_t j = 0; j < Dh; ++j) {
        int64_t x = 0, y = 0;
        rawOf(cols[i], rows[j], x, y);
        if (!pixel(x, y, &out[(static_cast<size_t>(j) * D + i) * 4u])) return -1;
      }
  }
  std::vector<CVPI::TextureBox> strips;
  // Rotation 0, since the samples are already in display orientation.
  if (!CutFilledStrips(out.data(), D, Dh, 0, strips)) return -1;
  // The sampled image stands for the photograph: its crop is all of it.
  image.decodedImage.reset();
  image.decodedImageInfo =
      std::make_unique<CI::TImageInfo>(D, Dh, 8, 4, CI::TImageInfo::kLayoutARGB);
  image.textures = std::move(strips);
  image.textureWidth = D;
  image.textureHeight = static_cast<int32_t>(strips::TextureHeight(Dh));
  image.fullWidth = D;
  image.fullHeight = Dh;
  image.trimming = {0, 0, 0, 0};
  image.rotation = 0;
  image.texturesPrepared = false;
  return 1;
}

// Only strip rectangles are made here and no pixels are read; texturesPrepared stays false.
int AbsImageInfoGetter::BuildPrintTextures(LayoutInfo& image, int32_t width, int32_t height,
                                           int32_t rotation) {
  if (!SizeUsable(width) || !SizeUsable(height)) return -1;
  image.decodedImageInfo =
      std::make_unique<CI::TImageInfo>(width, height, bitDepth_, 4, CI::TImageInfo::kLayoutARGB);
  image.textures = strips::Cut(width, height, rotation);
  if (image.textures.empty()) return -1;
  image.textureWidth = width;
  image.textureHeight = static_cast<int32_t>(strips::TextureHeight(height));
  image.texturesPrepared = false;
  return 0;
}

// Scales the wrap's side blur radius from canvas units to this photograph's pixels, over its
// untrimmed part. Example: radius 10, width 600, canvas 1200 wide, no trimming gives 10 x 600 /
// 1200 = 5.
int32_t GalleryWrapImageInfoGetter::PreviewBlurRadius(const GalleryWrapInfo& g,
                                                      const LayoutInfo& image, int32_t width,
                                                      int32_t height) {
  const double n = g.SideBlurRadius();
  double cw = g.canvas.Width();
  double ch = g.canvas.Height();
  // Type 3 grows the canvas by the truncated thickness plus extension on each side before scaling.
  if (g.wrapType == 3) {
    const double grow = std::trunc(g.thickness + g.extension);
    cw += 2 * grow;
    ch += 2 * grow;
  }
  if (n <= 0 || !(cw > 0) || !(ch > 0) || image.fullWidth <= 0 || image.fullHeight <= 0) return 0;
  const CVPI::Rect t = strips::DisplayTrimming(image.trimming, image.rotation);
  const double fw = image.fullWidth;
  const double fh = image.fullHeight;
  const double rx = n * width / cw * std::max(0.0, fw - t.left - t.right) / fw;
  const double ry = n * height / ch * std::max(0.0, fh - t.top - t.bottom) / fh;
  // The larger of the two truncated radii is used, clamped to 0..4096.
  const double r = std::max(std::trunc(rx), std::trunc(ry));
  return static_cast<int32_t>(std::clamp(r, 0.0, 4096.0));
}

// Each entry is a destination rectangle, a source rectangle, a flip kind (bit 1 horizontal, bit 2
// vertical) and a position 0..7: corners 0, 2, 5 and 7, sides 1, 3, 4 and 6. The canvas sits at
// (o, o) with o = trim length + E.
std::vector<MirrorImageInfo> GalleryWrapImageInfoGetter::ComputePieces(const GalleryWrapInfo& g) {
  std::vector<MirrorImageInfo> out;
  const double E = g.thickness + g.extension;
  const double gt = g.trimMarks ? g.trimLength : 0;
  const double W = g.canvas.Width();
  const double C = g.canvas.Height();
  const double o = gt + E;
  // Type 2 mirrors the canvas edges outward, with the depth capped at the canvas size. With W =
  // 1000, C = 800, E = 50 and no trim marks, the left piece is {0, 50, 50, 850}, taken from {950,
  // 0, 1000, 800} and flipped horizontally.
  if (g.wrapType == 2) {
    const double Ew = std::min(E, W);
    const double Eh = std::min(E, C);
    out = {{{o - Ew, o, o, o + C}, {W - Ew, 0, W, C}, 1, 3},
           {{o + W, o, o + W + Ew, o + C}, {0, 0, Ew, C}, 1, 4},
           {{o, o - Eh, o + W, o}, {0, C - Eh, W, C}, 2, 1},
           {{o, o + C, o + W, o + C + Eh}, {0, 0, W, Eh}, 2, 6},
           {{o - Ew, o - Eh, o, o}, {W - Ew, C - Eh, W, C}, 3, 0},
           {{o + W, o - Eh, o + W + Ew, o}, {0, C - Eh, Ew, C}, 3, 2},
           {{o - Ew, o + C, o, o + C + Eh}, {W - Ew, 0, W, Eh}, 3, 5},
           {{o + W, o + C, o + W + Ew, o + C + Eh}, {0, 0, Ew, Eh}, 3, 7}};
  } else if (g.wrapType == 3) {
    // Type 3 copies unflipped, kind 0, from an image extended by E on every side, (2E + W) x (2E +
    // C). Destinations start at the trim length.
    out = {{{gt, o, o, o + C}, {0, E, E, E + C}, 0, 3},
           {{o + W, o, o + W + E, o + C}, {E + W, E, 2 * E + W, E + C}, 0, 4},
           {{o, gt, o + W, o}, {E, 0, E + W, E}, 0, 1},
           {{o, o + C, o + W, o + C + E}, {E, E + C, E + W, 2 * E + C}, 0, 6},
           {{gt, gt, o, o}, {0, 0, E, E}, 0, 0},
           {{o + W, gt, o + W + E, o}, {E + W, 0, 2 * E + W, E}, 0, 2},
           {{gt, o + C, o, o + C + E}, {0, E + C, E, 2 * E + C}, 0, 5},
           {{o + W, o + C, o + W + E, o + C + E}, {E + W, E + C, 2 * E + W, 2 * E + C}, 0, 7}};
  }
  return out;
}

// Fails when the page has no wrap record; wrap types other than 2 and 3 succeed without pieces.
int GalleryWrapImageInfoGetter::PrepareWrap(PageInfo* page) {
  if (page == nullptr || !page->galleryWrap) return -1;
  GalleryWrapInfo& g = *page->galleryWrap;
  if (g.wrapType != 2 && g.wrapType != 3) return 0;
  // Thumbnails only: each photograph with decoded pixels is blurred once and flipped per kind.
  // flippedTextures is keyed by kind, so a later photograph replaces an earlier one's strips.
  if (!printing_) {
    for (LayoutInfo& image : page->images) {
      if (!image.decodedImage || image.decodedImage->GetInfo() == nullptr ||
          image.decodedImage->GetPixels() == nullptr) {
        continue;
      }
      const int32_t w = image.decodedImage->GetInfo()->width;
      const int32_t h = image.decodedImage->GetInfo()->height;
      const int32_t radius = PreviewBlurRadius(g, image, w, h);
      std::unique_ptr<CI::ImageRep> blurred = CI::MakeBlurredCopy(*image.decodedImage, radius);
      if (!blurred || blurred->GetPixels() == nullptr) return -1;
      const std::vector<int32_t> kinds =
          g.wrapType == 2 ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{0};
      for (int32_t kind : kinds) {
        // A fresh copy per kind keeps the flips from compounding.
        CI::CImageData copy(*blurred->GetPixels());
        if (kind & 1) CI::FlipHorizontal(copy.Data(), w, h, false);
        if (kind & 2) CI::FlipVertical(copy.Data(), w, h, false);
        std::vector<CVPI::TextureBox> strips;
        if (!CutFilledStrips(copy.Data(), w, h, image.rotation, strips)) return -1;
        g.flippedTextures[kind] = std::move(strips);
      }
    }
  }
  // Pieces are computed for printing and thumbnails alike.
  g.pieces = ComputePieces(g);
  return 0;
}

std::unique_ptr<IImageInfoGetter> CreateImageInfoGetter(int layoutType, bool printing) {
  // Gallery wrap gets its own getter, other known layout types get the standard one, and unknown
  // types get nullptr.
  if (layoutType == PageLayoutType::kGalleryWrap)
    return std::make_unique<GalleryWrapImageInfoGetter>(printing);
  if (PageLayoutType::IsKnown(layoutType))
    return std::make_unique<StandardImageInfoGetter>(printing);
  return nullptr;
}
