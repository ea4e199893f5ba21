/*
 * Maps one flat colour to the page's colour type, reading the type and its matching or monochrome
 * settings from the page document, and returns none when a conversion fails.
 */
#include "engine/layout/FlatColors.h"

#include "engine/core/JsonKeys.h"
#include "engine/tone/ColorChangeHelpers.h"

std::optional<int32_t> ConvertFlatColor(const JsonParameter& d, int32_t color, bool printing,
                                        bool printerInAdobeRGB) {
  // The top byte is dropped before any conversion, and results are masked to 24 bits again.
  const uint32_t c = static_cast<uint32_t>(color) & 0xFFFFFFu;
  switch (d.GetInt(JKEY_PAGE_COLOR_TYPE)) {
    case 0:
    case 3: {
      const std::optional<uint32_t> r = MatchSingleColor(
          c, d.GetString(JKEY_CM_OUT_PROFILE_PATH), d.GetInt(JKEY_CM_RENDERING_INTENT),
          printerInAdobeRGB, d.GetInt(JKEY_DIRECT_INTENT), !printing,
          OptionalFlag(d, JKEY_SRGB_MATCHING), OptionalFlag(d, JKEY_CM_BLACKPOINTREVISION));
      if (!r) return std::nullopt;
      return static_cast<int32_t>(*r & 0xFFFFFFu);
    }
    case 1: {
      const uint32_t g = ColorValue::Gray(c);
      // Multiplying by 0x010101 copies the gray into all three bytes: 0x80 becomes 0x808080.
      return static_cast<int32_t>(g * 0x010101u);
    }
    case 2: {
      const std::optional<uint32_t> r = ConvertColorTONR(d, c);
      if (!r) return std::nullopt;
      return static_cast<int32_t>(*r & 0xFFFFFFu);
    }
    case 4:
    case 5: return static_cast<int32_t>(c);
    // An unknown colour type gives none, not the unchanged colour.
    default: return std::nullopt;
  }
}
