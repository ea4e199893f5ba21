// The per-page and per-image colour records that the page model, the image
// placement and the print job fill and turn into match steps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/color/ICMProfile.h"
#include "engine/color/TONRSettings.h"

class JsonParameter;

// The colour type of a page (JKEY_PAGE_COLOR_TYPE); the values are the
// numbers of the page document.
enum class PageColorType : int {
  kDriverManaged = 0,
  kGrayscale = 1,
  kTONR = 2,
  kProfileManaged = 3,
  kEnhancedFirst = 4,  // the two enhanced-colour modes
  kEnhancedSecond = 5,
};

// The colour type of a document's number; none for a number that names no
// colour type.
std::optional<PageColorType> PageColorTypeFromNumber(int number);
// The number of the page document (and of the enhancement's mode setting).
constexpr int ToNumber(PageColorType type) { return static_cast<int>(type); }
// Colour types 4 and 5, printed and shown through the enhancement.
constexpr bool IsEnhanced(PageColorType type) {
  return type == PageColorType::kEnhancedFirst || type == PageColorType::kEnhancedSecond;
}

// Engine rendering intents (JKEY_CM_RENDERING_INTENT, MatchStep::intent).
namespace RenderingIntent {
inline constexpr int kPerceptual = 0;
inline constexpr int kSaturation = 1;
inline constexpr int kRelativeColorimetric = 2;
inline constexpr int kAbsoluteColorimetric = 3;
}  // namespace RenderingIntent

class ColorSettings {
 public:
  // Driver colour mode from the colour type: 1 -> 4, 2 -> 2, 3 -> 3, else 0.
  // Colour type 2 owns a zeroed TONR record.
  explicit ColorSettings(PageColorType colorType);
  ColorSettings(const ColorSettings& other);
  ColorSettings& operator=(const ColorSettings& other);

  PageColorType colorType = PageColorType::kDriverManaged;
  int driverColorMode = 0;  // 1 = printer driven in Adobe RGB
  // Set by the print job when the driver reports extended colour-space
  // support: element 7 of the range record's capability list (the
  // colour-mode capability), not settings item 7, which is the media type
  // and never zero.
  bool printerInAdobeRGB = false;
  int pageProfileKind = kStandardProfileSRGB;      // 5 for pages with several photographs
  std::unique_ptr<TONRParameters> tonrParameters;  // colour type 2 only
};

class ColorMatchInfo {
 public:
  ColorMatchInfo() = default;
  // Reads the image document's keys as the page's colour type needs them:
  // JKEY_EXIF_PROFILE_PATH always; JKEY_CM_OUT_PROFILE_PATH,
  // JKEY_CM_RENDERING_INTENT and JKEY_CM_BLACKPOINTREVISION (true when
  // absent) for type 3; JKEY_DIRECT_INTENT for type 0.
  void Read(const JsonParameter& imageDocument, PageColorType colorType);

  std::string imageProfilePath;   // empty when the image has none
  std::string outputProfilePath;  // printer profile (type 3)
  int intent = 0;
  bool blackPointCompensation = true;
  int directIntent = 0;  // 1 sRGB, 2 Adobe RGB, other the image's own profile
};
