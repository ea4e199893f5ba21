/*
 * Maps page colour types to driver colour modes, checks numeric colour types, gives ColorSettings
 * deep copies of its TONR parameters and reads a page's colour-matching fields from an image
 * document.
 */
#include "engine/color/ColorSettings.h"

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"

namespace {

int DriverColorModeFor(PageColorType colorType) {
  // Any type not listed, driver-managed included, maps to mode 0.
  switch (colorType) {
    case PageColorType::kGrayscale: return 4;
    case PageColorType::kTONR: return 2;
    case PageColorType::kProfileManaged: return 3;
    default: return 0;
  }
}

}  // namespace

std::optional<PageColorType> PageColorTypeFromNumber(int number) {
  // Numbers outside the range from kDriverManaged to kEnhancedSecond give nullopt instead of an
  // enum value outside it.
  if (number < ToNumber(PageColorType::kDriverManaged) ||
      number > ToNumber(PageColorType::kEnhancedSecond)) {
    return std::nullopt;
  }
  return static_cast<PageColorType>(number);
}

ColorSettings::ColorSettings(PageColorType type)
    : colorType(type), driverColorMode(DriverColorModeFor(type)) {
  // Only a TONR type gets a parameter block, with every field zero; other types keep it null, and
  // the copy operations preserve that.
  if (type == PageColorType::kTONR)
    tonrParameters =
        std::make_unique<TONRParameters>(TONRParameters{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

ColorSettings::ColorSettings(const ColorSettings& other)
    : colorType(other.colorType),
      driverColorMode(other.driverColorMode),
      printerInAdobeRGB(other.printerInAdobeRGB),
      pageProfileKind(other.pageProfileKind),
      tonrParameters(other.tonrParameters ? std::make_unique<TONRParameters>(*other.tonrParameters)
                                          : nullptr) {}

ColorSettings& ColorSettings::operator=(const ColorSettings& other) {
  if (this != &other) {
    // Copying into a local first means a bad_alloc from the parameter copy leaves *this unchanged.
    ColorSettings copy(other);
    colorType = copy.colorType;
    driverColorMode = copy.driverColorMode;
    printerInAdobeRGB = copy.printerInAdobeRGB;
    pageProfileKind = copy.pageProfileKind;
    tonrParameters = std::move(copy.tonrParameters);
  }
  return *this;
}

void ColorMatchInfo::Read(const JsonParameter& imageDocument, PageColorType colorType) {
  imageProfilePath = imageDocument.GetString(JKEY_EXIF_PROFILE_PATH);
  // Profile-managed pages read the output profile, intent and black point, and driver-managed
  // pages read only directIntent; for other types those fields keep their earlier values.
  if (colorType == PageColorType::kProfileManaged) {
    outputProfilePath = imageDocument.GetString(JKEY_CM_OUT_PROFILE_PATH);
    intent = imageDocument.GetInt(JKEY_CM_RENDERING_INTENT);
    blackPointCompensation = imageDocument.GetBool(JKEY_CM_BLACKPOINTREVISION);
  }
  if (colorType == PageColorType::kDriverManaged)
    directIntent = imageDocument.GetInt(JKEY_DIRECT_INTENT);
}
