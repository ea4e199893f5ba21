// The extension table an instance hands out with the printer type record:
// entries that forward to the instance, catching what it throws (answered
// as a bad argument) and checking the pointers the caller passes.
#pragma once

#include "settingslink/VexTypes.h"

namespace refdriver {

class DriverInstance;

// Points every entry of `table` at `instance`, which must outlive it.
void ConnectExtensionTable(VEX_EXTENSIONTABLE& table, DriverInstance* instance);

}  // namespace refdriver
