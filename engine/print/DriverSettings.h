// What the print job asks of the driver through the process-wide settings
// wrapper: applying a resolved request item by item, the optional settings
// of a user-defined medium, the colour mode, and the few things it reads
// back (Adobe RGB capability, offered colour-mode values).
//
// Each apply step is one settings write with only that item's set flag on;
// the first failing step fails the whole.
#pragma once

#include <cstdint>

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"

class CVEXPrinterSettingWrapper;
struct TONRParameters;

namespace driversettings {

// Paper source, borderless variant, paper size (user size in 0.1 mm, with
// the borderless off/on retry), media (+ item 280 = 3 when offered), ink,
// quality, finishing options (failures ignored) and copies.
bool ApplyRequest(CVEXPrinterSettingWrapper& wrapper, const PrinterSettingRequest& request,
                  const ResolutionState& state);
// Extension items 40..48 of a user-defined medium, each only when present.
bool ApplyUserMediaSettings(CVEXPrinterSettingWrapper& wrapper,
                            const PrinterSettingRequest& request);
// The range record's extended colour-space capability (element 7).
bool PrinterInAdobeRGB(CVEXPrinterSettingWrapper& wrapper);
// Whether the driver's colour-variant list offers value v, enabled.
bool OffersColorValue(CVEXPrinterSettingWrapper& wrapper, int32_t v);
// Hands the colour-mode value to the driver's colour-variant item.
bool SetColorValue(CVEXPrinterSettingWrapper& wrapper, int32_t v);
// Hands a monochrome toning page's settings to the driver: when the medium
// in force offers the toning ink (4), selects it and sets the toning items
// 53..59 to brightness, contrast, shadow, highlight, maximum density, tone
// (gamma 140..240 as 0..100) and the highlight point; the toning point has
// no driver item. True when the medium offers no toning ink (nothing to
// hand); false when the driver refuses a value.
bool ApplyToningSettings(CVEXPrinterSettingWrapper& wrapper, const TONRParameters& toning);

}  // namespace driversettings
