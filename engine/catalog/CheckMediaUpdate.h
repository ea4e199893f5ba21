// CheckMediaUpdate: whether the media cache file of JKEY_PRINTER_QUEUE_NAME
// in JKEY_PRINTER_VEX_FOLDER (the loaded catalogue's folder when empty) is
// out of date with the printer's driver. Leaves the loaded catalogue and its
// driver binding untouched.
//
// The reply holds only JKEY_MEDIA_NEEDS_UPDATE (bool); a missing, unreadable
// or stale file needs an update. Returns -1 (needing an update) when no
// catalogue exists in the process yet, else 0.
#pragma once

#include <cstdint>

#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"

int32_t CheckMediaUpdateCallback(IPublicFunction& command, JsonParameter& doc);
