// The engine's in-memory page: what the page document describes (paper,
// margins, decoration, placed photographs, gallery-wrap parameters) plus
// what image placement adds to each photograph (sizes, decoded preview,
// strips, colour-matching record). Owned by the page-drawing command.
//
// Lengths are page units except where a field says otherwise; trimming is
// in full-size pixels of the photograph in its own (unrotated) orientation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/color/ColorSettings.h"
#include "engine/image/ImageRep.h"
#include "engine/image/TImageInfo.h"
#include "engine/layout/Geometry.h"
#include "engine/layout/StripCache.h"

// Layout types of JKEY_PAGE_LAYOUT_TYPE.
namespace PageLayoutType {
inline constexpr int kStandard = 0;
inline constexpr int kFromPrintable = 1;
inline constexpr int kGalleryWrap = 2;
inline constexpr int kFromPrintableAlt = 3;
bool IsKnown(int type);
}  // namespace PageLayoutType

// One placed photograph.
class LayoutInfo {
 public:
  LayoutInfo();
  virtual ~LayoutInfo();
  LayoutInfo(const LayoutInfo& other);  // deep copy
  LayoutInfo& operator=(const LayoutInfo& other);
  LayoutInfo(LayoutInfo&&) noexcept;
  LayoutInfo& operator=(LayoutInfo&&) noexcept;

  CVPI::GLRect location;  // {x, y, x + width, y + height} from the page-margin origin
  CVPI::Rect trimming;    // insets in the photograph's own orientation
  int32_t rotation = 0;   // 0, 90, 180, 270 (-90 read as 270); clockwise for display
  int32_t fittingType = 0;
  std::string imageDocument;  // JSON text of JKEY_IMAGE_IMAGE
  std::string rawPath;
  std::string tempImagePath;
  int32_t fullWidth = 0;  // display orientation
  int32_t fullHeight = 0;
  std::unique_ptr<CI::ImageRep> decodedImage;        // thumbnails: preview in display orientation
  std::unique_ptr<CI::TImageInfo> decodedImageInfo;  // pixels the strips are cut from
  std::vector<CVPI::TextureBox> textures;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  std::unique_ptr<ColorMatchInfo> colorMatch;  // always present
  bool texturesPrepared = false;

  // Rotation turns width and height (90, 270, -90).
  static bool IsTurned(int32_t rotation);
  // -90 -> 270; anything but 0, 90, 180, 270 -> -1.
  static int32_t NormalizeRotation(int32_t rotation);
};

// One piece of a gallery-wrap side.
struct MirrorImageInfo {
  CVPI::GLRect destination;  // page units from the wrap origin
  CVPI::GLRect source;       // page units of the photograph as laid out
  int32_t flipKind = 0;      // 0 none, 1 left-right, 2 top-bottom, 3 both
  int32_t position = 0;      // 0 top-left .. 7 bottom-right
};

class GalleryWrapInfo {
 public:
  virtual ~GalleryWrapInfo() = default;
  CVPI::GLRect canvas;
  double thickness = 0;
  double extension = 0;
  bool trimMarks = false;
  int32_t trimColor = 0;
  double trimLength = 0;
  double trimThickness = 0;
  int32_t wrapType = 0;
  int32_t sideColor = 0;
  int32_t shading = 0;
  // Working data of the side pieces.
  std::map<int32_t, std::vector<CVPI::TextureBox>> flippedTextures;  // by flip kind
  std::map<int32_t, std::string> flippedRawPaths;                    // printing, by flip kind
  int32_t reserved = 0;
  std::vector<MirrorImageInfo> pieces;

  // Blur radius of the printed sides: int(shading x thickness / 40).
  int32_t SideBlurRadius() const;
};

class PageInfo {
 public:
  PageInfo(int layoutType, PageColorType colorType);
  virtual ~PageInfo();
  PageInfo(const PageInfo&) = delete;
  PageInfo& operator=(const PageInfo&) = delete;

  int layoutType = 0;
  std::unique_ptr<ColorSettings> colorSettings;
  CVPI::GLRect paper;
  CVPI::GLRect printerMargins;  // insets, page orientation
  CVPI::GLRect pageMargins;     // insets
  bool landscape = false;
  bool virtualPaper = false;
  bool printBackground = true;
  int32_t backgroundColor = 0xFFFFFF;
  bool printFrameLines = false;
  int32_t frameLineColor = 0;
  int32_t frameLineThickness = 0;
  CVPI::Rect devicePaper;    // 1/360 inch, set by the print job
  CVPI::Rect deviceMargins;  // insets, 1/360 inch
  CVPI::GLRect virtualPaperRect;
  CVPI::GLRect virtualPaperOffset;
  std::vector<LayoutInfo> images;
  std::unique_ptr<GalleryWrapInfo> galleryWrap;  // layout type 2 only

  // Strip cache files of every photograph; removed with the page.
  StripCache& Cache() { return *cache_; }

 private:
  std::unique_ptr<StripCache> cache_;
};
