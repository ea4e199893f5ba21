// The raster a page is written as when its printer lists what it takes
// (driverless printers: pwg-raster-document-type-supported and
// -resolution-supported): a gray page in sgray; a colour page in srgb, or in
// adobe-rgb when the printer lists no srgb type at all or, for a 16-bit page,
// lists adobe-rgb_16 but not srgb_16; 16 bits only when the printer lists
// the chosen colour space at 16 bits, and only a listed resolution.
#pragma once

#include <cstdint>
#include <string>

#include "platform/spooler/Spooler.h"

struct RasterFit {
  bool ok = true;
  std::string space;  // "sgray", "srgb", "adobe-rgb"; empty: the printer lists nothing
  int32_t bits = 8;
  std::string reason;  // why not ok

  bool IsAdobeRGB() const { return space == "adobe-rgb"; }
};

RasterFit FitRaster(const platform::RasterConstraints& constraints, bool grayPage,
                    int32_t wantedBits);
