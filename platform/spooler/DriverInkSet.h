// The ink-set number of a printer, read straight from the printer driver's
// settings module (outside the settings bridge): CVDM_Open with the printer
// and port names, CVDM_GetData item 217 into a zeroed 56-byte block (the
// number is the 32-bit value at byte 32), CVDM_Close, unload.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// 0 when the module cannot be loaded, an entry point is missing or any call
// fails.
int32_t ReadDriverInkSet(const std::string& modulePath, const std::string& printerName,
                         const std::string& portName);

}  // namespace platform
