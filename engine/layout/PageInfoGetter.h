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
#include <string>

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

// Checks the placed photographs of a parsed page document before anything
// is read from them, and keeps only those that can show on the page.
//
// Every element of JKEY_PAGE_IMAGE_LAYOUT_LIST must be an object with the
// numbers JKEY_IMAGE_LOCATION_X, _Y, _WIDTH and _HEIGHT (finite, within
// kMaxPageUnits, width and height above 0: a frame without area shows
// nothing and is a fault of the document), the number JKEY_IMAGE_ROTATION
// and the object JKEY_IMAGE_IMAGE; trimming keys, when present, are numbers.
// A misspelt or missing key would otherwise read as 0 and print a blank or
// wrong page that reports success.
//
// Elements whose frame lies wholly outside the paper (with room for the page
// and printer margins and the frame lines) can never be drawn; they are
// removed from the document, so that a page costs the work of what it
// shows, not of how many photographs it places. Gallery-wrap pages and
// pages on virtual paper keep every element.
enum class PlacementCheck { kOk, kInvalid, kCancelled };
PlacementCheck ScreenPlacedPhotographs(JsonParameter& document,
                                       const std::function<bool()>& cancelled, std::string& reason);

// 2 -> GalleryWrapPageInfoGetter, 0/1/3 -> StandardPageInfoGetter, else none.
std::unique_ptr<IPageInfoGetter> CreatePageInfoGetter(int layoutType);
