// The check of a printer model description as a whole, after its sections
// were read: identifiers unique per section, every identifier a section
// names defined in its own section, borderless variants paired one to one
// (it records each variant's plain source), and defaults that exist.
// Throws ModelError on the first contradiction.
#pragma once

#include "drivers/reference/PrinterModel.h"

namespace refdriver {

void CheckModelReferences(PrinterModel& model);

}  // namespace refdriver
