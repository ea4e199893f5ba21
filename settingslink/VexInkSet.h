// The ink-set number of a printer, read straight from the driver's settings
// module through its CVDM_ exports rather than through a link's instance:
// CVDM_Open with the printer and port names, CVDM_GetData item 217 into a
// zeroed 56-byte block (the number is the 32-bit value at byte 32),
// CVDM_Close on the handle whenever one was opened. The module is the one
// the links load (VexModulePath()); it is held for the call only, so a
// module that a link has loaded is shared, not loaded again.
#pragma once

#include <cstdint>
#include <string>

#include "settingslink/SettingsLinkExport.h"

// 0 when there is no driver directory, the module cannot be loaded, one of
// the three exports is missing or any call fails. Never throws.
SETTINGSLINK_API int32_t VexReadInkSet(const std::string& printerName, const std::string& portName);
