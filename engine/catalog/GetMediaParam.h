// GetMediaParam: the parameters of one media of a printer, for creating a
// user-defined media. Resolves the media (JKEY_PRINTER_MEDIA_ID) on the
// printer's media cache (JKEY_PRINTER_QUEUE_NAME in JKEY_PRINTER_VEX_FOLDER)
// and saves JKEY_PRINTER_MEDIA_USERDEF_INFO (base media, profile path and
// name, and the media settings the driver offers with their current values)
// at JKEY_PRINTER_JSON_PATH; then resolves the media the state had before
// again.
//
// A synchronous command: it reports to no job's progress record and never
// waits for a job that holds the catalogue; it answers busy (4096) instead.
// Failure: -1, code 0x400 when the media cannot be resolved, 0x8000 for any
// other failure, and no result path in the reply.
#pragma once

#include <cstdint>

#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"

int32_t GetMediaParamCallback(IPublicFunction& command, JsonParameter& doc);
