// The per-page and per-image colour records that the page model, the image
// placement and the print job fill and turn into match steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/color/ICMProfile.h"
#include "engine/color/TONRSettings.h"

class JsonParameter;

// JKEY_PAGE_COLOR_TYPE values.
namespace PageColorType {
inline constexpr int kDriverManaged = 0;
inline constexpr int kGrayscale = 1;
inline constexpr int kTONR = 2;
inline constexpr int kProfileManaged = 3;
inline constexpr int kEnhancedFirst = 4;
inline constexpr int kEnhancedSecond = 5;
}  // namespace PageColorType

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
  explicit ColorSettings(int colorType);
  ColorSettings(const ColorSettings& other);
  ColorSettings& operator=(const ColorSettings& other);

  int colorType = 0;
  int driverColorMode = 0;        // 1 = printer driven in Adobe RGB
  // Set by the print job when the driver reports extended colour-space
  // support: element 7 of the range record's capability list (the
  // colour-mode capability), not settings item 7, which is the media type
  // and never zero.
  bool printerInAdobeRGB = false;
  int pageProfileKind = kStandardProfileSRGB;  // 5 for pages with several photographs
  std::unique_ptr<TONRParameters> tonrParameters;  // colour type 2 only
};

class ColorMatchInfo {
 public:
  ColorMatchInfo() = default;
  // Reads the image document's keys as the page's colour type needs them:
  // JKEY_EXIF_PROFILE_PATH always; JKEY_CM_OUT_PROFILE_PATH,
  // JKEY_CM_RENDERING_INTENT and JKEY_CM_BLACKPOINTREVISION (true when
  // absent) for type 3; JKEY_DIRECT_INTENT for type 0.
  void Read(const JsonParameter& imageDocument, int colorType);

  std::string imageProfilePath;   // empty when the image has none
  std::string outputProfilePath;  // printer profile (type 3)
  int intent = 0;
  bool blackPointCompensation = true;
  int directIntent = 0;  // 1 sRGB, 2 Adobe RGB, other the image's own profile
};
