/*
 * Helpers for a page printed as an Adobe RGB raster, each acting on one colour type. One may
 * rewrite the page document's output profile path. Two set fields of ColorSettings. The last tells
 * from the colour type whether the drawn pixels are sRGB.
 */
#include "engine/print/AdobeRGBPage.h"

#include "engine/color/ICMProfile.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"

namespace adobergbpage {

bool UseAdobeRGBOutputProfile(JsonParameter& pageDocument) {
  const std::string profile = pageDocument.GetString(JKEY_CM_OUT_PROFILE_PATH);
  const ICMProfile profiles;
  StandardProfileKind kind = kStandardProfileOther;
  // An empty path is never identified, and it returns true below with the document untouched. Only
  // a named profile whose kind cannot be identified fails here.
  if (!profile.empty() && !profiles.IdentifyStandardProfile(profile, kind)) {
    RaiseErrorDetail(ErrorCode::kProfileMissing,
                     "output profile " + profile + ": its description cannot be read");
    return false;
  }
  // Only an identified sRGB profile is replaced; a profile of any other kind is kept as it is.
  if (profile.empty() || kind != kStandardProfileSRGB) return true;
  std::string adobe;
  if (!profiles.GetStandardProfilePath(kStandardProfileAdobeRGB, adobe)) {
    RaiseErrorDetail(ErrorCode::kProfileMissing,
                     "the printer takes Adobe RGB raster, and no Adobe RGB (1998) profile is "
                     "installed or generated");
    return false;
  }
  pageDocument.SetString(JKEY_CM_OUT_PROFILE_PATH, adobe);
  return true;
}

void PrinterInAdobeRGB(ColorSettings& colors) { colors.printerInAdobeRGB = true; }

void MatchEveryPhotographToAdobeRGB(ColorSettings& colors) {
  colors.driverColorMode = 1;
  colors.pageProfileKind = kStandardProfileDisplay;
}

bool DrawnInSRGB(const ColorSettings& colors) {
  return colors.colorType == PageColorType::kGrayscale || colors.colorType == PageColorType::kTONR;
}

}  // namespace adobergbpage
