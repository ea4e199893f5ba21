// Image information getters: connect each placed photograph of a read page
// to its pixels. They read the photograph's image document and EXIF
// document, fill its LayoutInfo (raw file, full-size and display sizes,
// colour-matching record) and cut it into strips (StripGeometry.h):
// thumbnails fill the strips at once from the preview raw file (or, for
// colour types 4 and 5, the decoded raw file); printing leaves them empty
// for the layouter to prepare. The gallery-wrap getter also prepares the
// side pieces and, for thumbnails, the blurred and flipped copies they
// show.
//
// ReadImages returns 0, or -1 when an EXIF document cannot be loaded, a
// stated size is not within 1..32767, or a raw file is missing or shorter
// than its stated size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/JsonParameter.h"
#include "engine/layout/PageInfo.h"

class IImageInfoGetter {
 public:
  virtual ~IImageInfoGetter() = default;
  virtual int ReadImages(const JsonParameter& document, PageInfo* page, int32_t bitDepth) = 0;
  virtual int PrepareWrap(PageInfo* page) = 0;
  virtual int BuildPreviewTextures(LayoutInfo& image, int32_t width, int32_t height,
                                   int32_t rotation) = 0;
  virtual int BuildPrintTextures(LayoutInfo& image, int32_t width, int32_t height,
                                 int32_t rotation) = 0;
  // Thumbnails: the layout scale, when known before the photographs are
  // read, lets a standard page keep of a large raw file only the pixels
  // the thumbnail samples.
  virtual void SetThumbnailScale(double /*scale*/) {}
  // Asked before each photograph; ReadImages fails once it answers true.
  void SetCancelCheck(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

 protected:
  std::function<bool()> cancelled_;
};

class AbsImageInfoGetter : public IImageInfoGetter {
 public:
  explicit AbsImageInfoGetter(bool printing) : printing_(printing) {}
  int ReadImages(const JsonParameter& document, PageInfo* page, int32_t bitDepth) override;
  int BuildPreviewTextures(LayoutInfo& image, int32_t width, int32_t height,
                           int32_t rotation) override;
  int BuildPrintTextures(LayoutInfo& image, int32_t width, int32_t height,
                         int32_t rotation) override;

  // Copies W x H pixels given as A, R, G, B bytes into R, G, B, A strips
  // over a zero-filled W x Ht texture.
  static bool CutFilledStrips(const uint8_t* argb, int32_t width, int32_t height, int32_t rotation,
                              std::vector<CVPI::TextureBox>& strips);
  void SetThumbnailScale(double scale) override { thumbnailScale_ = scale; }
  // Replaces a W x H display-size photograph by exactly the pixels its
  // placement samples (nearest neighbour, floor((d + 0.5) x S / D) over
  // the crop), read row by row from the raw file: the thumbnail drawn from
  // the result is identical. 1 when done, 0 when not worth it, -1 on a
  // file error.
  int BuildSampledTextures(LayoutInfo& image, int32_t width, int32_t height);

 protected:
  bool printing_;
  std::unique_ptr<JsonParameter> exif_;
  int32_t bitDepth_ = 8;
  double thumbnailScale_ = 0;

 private:
  int ReadOne(PageInfo& page, LayoutInfo& image);
};

class StandardImageInfoGetter : public AbsImageInfoGetter {
 public:
  using AbsImageInfoGetter::AbsImageInfoGetter;
  int PrepareWrap(PageInfo*) override { return 0; }
};

class GalleryWrapImageInfoGetter : public AbsImageInfoGetter {
 public:
  using AbsImageInfoGetter::AbsImageInfoGetter;
  // The sides sample the photograph on their own: keep it whole.
  void SetThumbnailScale(double) override {}
  int PrepareWrap(PageInfo* page) override;
  // The eight side pieces of a wrap type 2 or 3 record, in drawing order.
  static std::vector<MirrorImageInfo> ComputePieces(const GalleryWrapInfo& wrap);
  // Blur radius of the thumbnail's side copies for one photograph.
  static int32_t PreviewBlurRadius(const GalleryWrapInfo& wrap, const LayoutInfo& image,
                                   int32_t width, int32_t height);
};

// 2 -> GalleryWrapImageInfoGetter, 0/1/3 -> StandardImageInfoGetter, else none.
std::unique_ptr<IImageInfoGetter> CreateImageInfoGetter(int layoutType, bool printing);
