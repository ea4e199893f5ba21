/*
 * Implements the page model's helpers: the known layout-type range, LayoutInfo's deep copy,
 * rotation normalisation, the gallery-wrap blur radius, and the PageInfo constructor. That
 * constructor creates the colour settings and the strip cache, and creates the gallery-wrap
 * parameters only for layout type 2.
 */
#include "engine/layout/PageInfo.h"

namespace PageLayoutType {
// Layout types 0 to 3 are known; CreatePageInfoGetter gives null for any other.
bool IsKnown(int type) { return type >= 0 && type <= 3; }
}  // namespace PageLayoutType

// colorMatch is created at once so that CheckProfiles and copies can dereference it without a
// test.
LayoutInfo::LayoutInfo() : colorMatch(std::make_unique<ColorMatchInfo>()) {}
LayoutInfo::~LayoutInfo() = default;
LayoutInfo::LayoutInfo(LayoutInfo&&) noexcept = default;
LayoutInfo& LayoutInfo::operator=(LayoutInfo&&) noexcept = default;

LayoutInfo::LayoutInfo(const LayoutInfo& other) { *this = other; }

LayoutInfo& LayoutInfo::operator=(const LayoutInfo& other) {
  if (this == &other) return *this;
  location = other.location;
  trimming = other.trimming;
  rotation = other.rotation;
  fittingType = other.fittingType;
  imageDocument = other.imageDocument;
  rawPath = other.rawPath;
  tempImagePath = other.tempImagePath;
  fullWidth = other.fullWidth;
  fullHeight = other.fullHeight;
  // Decoded images are cloned rather than shared, so each copy owns its own; a null source stays
  // null.
  decodedImage = other.decodedImage ? std::make_unique<CI::ImageRep>(*other.decodedImage) : nullptr;
  decodedImageInfo =
      other.decodedImageInfo ? std::make_unique<CI::TImageInfo>(*other.decodedImageInfo) : nullptr;
  textures = other.textures;
  textureWidth = other.textureWidth;
  textureHeight = other.textureHeight;
  // A source without a colour-match record gets a fresh default one, so colorMatch is never null
  // after assignment.
  colorMatch = other.colorMatch ? std::make_unique<ColorMatchInfo>(*other.colorMatch)
                                : std::make_unique<ColorMatchInfo>();
  texturesPrepared = other.texturesPrepared;
  return *this;
}

bool LayoutInfo::IsTurned(int32_t rotation) {
  return rotation == 90 || rotation == 270 || rotation == -90;
}

int32_t LayoutInfo::NormalizeRotation(int32_t rotation) {
  switch (rotation) {
    case 0:
    case 90:
    case 180:
    case 270: return rotation;
    case -90: return 270;
    default: return -1;
  }
}

int32_t GalleryWrapInfo::SideBlurRadius() const {
  // With shading 50 and thickness 80, n is 50 x 80 / 40 = 100. A non-positive result, NaN or
  // anything above 4096 gives 0.
  const double n = shading * thickness / 40.0;
  if (!(n > 0) || n > 4096) return 0;
  return static_cast<int32_t>(n);
}

PageInfo::PageInfo(int type, PageColorType colorType)
    : layoutType(type),
      colorSettings(std::make_unique<ColorSettings>(colorType)),
      cache_(std::make_unique<StripCache>()) {
  // Only gallery-wrap pages get wrap parameters; GalleryWrapPageInfoGetter fails without them.
  if (type == PageLayoutType::kGalleryWrap) galleryWrap = std::make_unique<GalleryWrapInfo>();
}

PageInfo::~PageInfo() = default;
