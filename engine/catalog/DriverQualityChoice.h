// The quality the driver settles on for a resolved source, size, colour and
// media. The previous settings block goes back to the driver, then a block
// of the resolved values with only the items that differ from it marked;
// the driver keeps or moves its quality as the new media allows. When the
// chosen quality's name differs from the one the front end asked for
// (JKEY_PRINTER_QUALITY_NAME), the enabled quality of that name wins.
// Without a driver, or when the driver's settings cannot be read back, the
// wanted quality stays.
#pragma once

#include <cstdint>

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"

class VEXAccessor;

int32_t DriverQualityChoice(VEXAccessor* driver, const PrinterSettingRequest& request,
                            const ResolutionState& state, int32_t wanted);
