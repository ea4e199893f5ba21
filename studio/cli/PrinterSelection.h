// Turns the names a person typed (printer, paper, source, media, quality,
// borderless) into settings the catalogue resolved, and refuses a choice
// the printer does not offer with the choices it does offer.
#pragma once

#include <optional>
#include <string>

#include "studio/cli/PrintOptions.h"
#include "studio/session/PrinterCatalog.h"

namespace studio {

// The queue of the printer named by its queue or shown name (case
// ignored); none when no printer or more than one matches.
std::optional<std::string> FindPrinterQueue(const std::vector<PrinterEntry>& printers,
                                            const std::string& name);

bool SelectPrinterSettings(PrinterCatalog& catalog, const PrintOptions& options,
                           PrinterChoices& choices, std::string& error);

}  // namespace studio
