#include "engine/print/RasterFit.h"

RasterFit FitRaster(const platform::RasterConstraints& c, bool grayPage, int32_t wantedBits) {
  RasterFit fit;
  fit.bits = wantedBits;
  if (c.types.empty() && c.resolutions.empty()) return fit;
  auto lists = [&](const std::string& space) {
    return c.Accepts(space + "_8") || c.Accepts(space + "_16");
  };
  if (grayPage && lists("sgray")) {
    fit.space = "sgray";
  } else if (lists("srgb")) {
    // A 16-bit page keeps its depth in Adobe RGB when that is the only
    // 16-bit colour type; srgb_16, when listed, is always preferred.
    const bool adobe16 = wantedBits == 16 && !c.Accepts("srgb_16") && c.Accepts("adobe-rgb_16");
    fit.space = adobe16 ? "adobe-rgb" : "srgb";
  } else if (lists("adobe-rgb")) {
    fit.space = "adobe-rgb";
  }
  if (fit.space.empty()) {
    fit.ok = false;
    fit.reason = "the printer takes no sRGB, Adobe RGB or sGray raster";
    return fit;
  }
  if (wantedBits == 16 && !c.Accepts(fit.space + "_16")) fit.bits = 8;
  if (wantedBits == 8 && !c.Accepts(fit.space + "_8")) fit.bits = 16;
  return fit;
}
