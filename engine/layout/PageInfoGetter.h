// Page readers: fill a PageInfo from a parsed page document.
//
// StandardPageInfoGetter (layout types 0, 1, 3) reads the page geometry and
// decoration, the colour parameters and the photographs;
// GalleryWrapPageInfoGetter (layout type 2) does the same and then the
// gallery-wrap parameters. ReadPage returns 0, or -1 when a required
// object is missing, the page model is absent or a value is unusable
// (non-finite or negative paper and margins, sizes beyond kMaxPageUnits).
#pragma once

#include <functional>
#include <memory>

#include "engine/core/JsonParameter.h"
#include "engine/layout/PageInfo.h"

class IPageInfoGetter {
 public:
  virtual ~IPageInfoGetter() = default;
  virtual int ReadPage(const JsonParameter& document, PageInfo* page) = 0;
  virtual int GetLayoutType() const = 0;
};

// Whether the print settings last resolved by the media database use
// virtual paper (border type 2). Until a media database has resolved
// settings in this process the answer is no.
using VirtualPaperQuery = std::function<bool()>;
void SetVirtualPaperQuery(VirtualPaperQuery query);
bool IsVirtualPaperMode();

class StandardPageInfoGetter : public IPageInfoGetter {
 public:
  // Page lengths above this (in page units) are refused.
  static constexpr double kMaxPageUnits = 1e7;
  explicit StandardPageInfoGetter(int layoutType) : layoutType_(layoutType) {}
  int ReadPage(const JsonParameter& document, PageInfo* page) override;
  int GetLayoutType() const override { return layoutType_; }

  // Trimming keys (as seen on the page, after rotation) mapped to the
  // photograph's own orientation for a clockwise turn by `rotation`; other
  // rotations give no trimming.
  static CVPI::Rect MapTrimming(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t rotation);

 private:
  int ReadGeometry(const JsonParameter& document, PageInfo& page) const;
  int ReadColor(const JsonParameter& document, PageInfo& page) const;
  int ReadImages(const JsonParameter& document, PageInfo& page) const;
  int layoutType_;
};

class GalleryWrapPageInfoGetter : public StandardPageInfoGetter {
 public:
  GalleryWrapPageInfoGetter() : StandardPageInfoGetter(PageLayoutType::kGalleryWrap) {}
  int ReadPage(const JsonParameter& document, PageInfo* page) override;
};

// 2 -> GalleryWrapPageInfoGetter, 0/1/3 -> StandardPageInfoGetter, else none.
std::unique_ptr<IPageInfoGetter> CreatePageInfoGetter(int layoutType);
