// Conversion of a page's flat colours (background, frame lines, wrap
// sides) for the page's colour type:
//   0 and 3: through the colour-matching steps of the page's settings
//            (MatchSingleColor), for display when not printing;
//   1: gray = (G x 59 + R x 30 + B x 11) / 100 (integer division) in all
//      three channels;
//   2: through the monochrome engine with the page's JKEY_TONR_VALUE;
//   4, 5: unchanged.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/JsonParameter.h"

// printerInAdobeRGB: the page's printer-in-Adobe-RGB flag. None when the
// conversion fails or the colour type is unknown.
std::optional<int32_t> ConvertFlatColor(const JsonParameter& pageDocument, int32_t color,
                                        bool printing, bool printerInAdobeRGB);
