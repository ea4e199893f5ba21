// A page printed as an Adobe RGB raster (adobe-rgb_8 or adobe-rgb_16): the
// printer reads every sample as an Adobe RGB (1998) number, so each colour
// type brings its colours there.
//
//   profile-managed (3)  an sRGB output profile (the standard one a
//                        driverless printer's media name when the printer
//                        publishes no profile of its own) is replaced by the
//                        Adobe RGB (1998) profile before anything is matched,
//                        so photographs keep the wider gamut; a printer's own
//                        profile is kept (its numbers are the printer's).
//   driver-managed (0)   matched as for a printer working in Adobe RGB with
//                        several photographs: every photograph and flat
//                        colour goes to Adobe RGB.
//   grayscale (1), TONR (2)
//                        drawn in sRGB and converted by the printing drawer
//                        (SRGBToAdobeRGB) after the page's tone map.
//   enhanced (4, 5)      the enhancement's output is Adobe RGB already.
#pragma once

#include "engine/color/ColorSettings.h"

class JsonParameter;

namespace adobergbpage {

// Colour type 3: replaces an sRGB JKEY_CM_OUT_PROFILE_PATH of the page
// document by the Adobe RGB (1998) profile. False, with the error detail
// code raised, when the page's profile cannot be read or no Adobe RGB
// profile is installed or generated.
bool UseAdobeRGBOutputProfile(JsonParameter& pageDocument);

// Colour type 0, before the page's flat colours are converted: the page is
// matched for a printer in Adobe RGB.
void PrinterInAdobeRGB(ColorSettings& colors);
// Colour type 0, once the photographs set the driver colour mode: every
// photograph, sRGB ones included, is matched into Adobe RGB.
void MatchEveryPhotographToAdobeRGB(ColorSettings& colors);

// Whether the page's drawn pixels are sRGB (gray and toned pages), so the
// drawer converts them for an Adobe RGB raster.
bool DrawnInSRGB(const ColorSettings& colors);

}  // namespace adobergbpage
