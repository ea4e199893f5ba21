// CreatePrintSettingList, the centre of the catalogue and a background job:
// reads what the front end asks for (JKEY_PRINTER_CURRENTSET and the change
// kind JKEY_PRINTER_CHANGED_PARAM), makes sure the printer list and the
// printer's media cache exist, resolves the request and writes every choice
// the print dialog may show into the result file at JKEY_PRINTER_JSON_PATH.
//
// Progress phases and cancellation go through the job's progress record;
// the command holds the catalogue (CatalogUse.h) for its work. The
// driver-data folder (JKEY_PRINTER_VEX_FOLDER) must be absolute; an empty or
// relative one is refused with code 256. A catalogue file that cannot be
// written (a full or read-only folder) removes no printer: the command
// answers the disk-space code 0x800 and the files stay as they were.
//
// Failure: -1 with the code of the step that failed (no supported printer,
// the resolution code of the change kind, 0x8000 otherwise); the reply then
// carries no result path unless an earlier result file is still valid.
#pragma once

#include <cstdint>

#include "engine/core/IPublicFunction.h"
#include "engine/core/JsonParameter.h"

int32_t CreatePrintSettingListCallback(IPublicFunction& command, JsonParameter& doc);

// Error detail code of a resolution failure for a change kind: 2, 4, 8, 16,
// 32 and 128 for kinds 1 to 6, 512 for kinds 9 and 10, 0x8000 otherwise.
uint32_t ResolutionFailureCode(int32_t changeKind);
