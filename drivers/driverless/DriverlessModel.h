// A driverless printer's capabilities written as a printer model
// description, the format of the reference module's models/*.json, so
// that the module's own code (selections and their dependencies, printing
// information, DEVMODE, strings, extension table) serves driverless
// printers unchanged.
//
// The mapping:
//   media-source-supported     -> one paper source per tray, and a
//                                  "(Borderless)" variant with zero margins
//                                  when the tray has zero-margin entries
//   media-col-database         -> sizes (1/100 mm rounded to 0.1 mm), the
//                                  tray's margins (largest listed), and
//                                  which sizes each tray and variant offers
//   media-size-supported range -> the user-defined size and its limits
//   media-type-supported       -> media, named for a person to read
//   print-quality-supported    -> Draft / Normal / High, each at a listed
//                                  pwg-raster resolution (draft the lowest,
//                                  high the highest, normal the lowest
//                                  from 300 dpi up)
//   sgray_* or monochrome      -> a "Black and White" ink beside "Color"
//   adobe-rgb_* only           -> the wide-gamut capability
// The media profile is the given ICC file for every medium.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/spooler/DriverlessPrinter.h"

namespace driverless {

// Size ids of the sizes the engine treats specially: A4 and Letter are
// walked first, 256 is the user-defined size.
inline constexpr int kSizeA4 = 1, kSizeLetter = 9, kSizeUserDefined = 256;

// The description of a checked printer (CheckDriverlessPrinter).
// driverVersion changes whenever the printer's configuration does, so the
// engine's media caches of the printer are rebuilt.
nlohmann::json DescribePrinterModel(const platform::DriverlessPrinter& printer,
                                    const std::string& profilePath,
                                    const std::string& driverVersion);

// A readable name of a size in 1/100 mm ("A4 210 x 297 mm").
std::string SizeName(int width, int height);

}  // namespace driverless
