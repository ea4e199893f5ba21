// Reading printer model descriptions: one file, or the file of a folder
// that names a driver. The section readers fill the model; the references
// between its parts are checked last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drivers/reference/PrinterModel.h"

namespace refdriver {

// Parses and checks one description. On failure returns none and sets
// `code` to kModelUnreadable or kModelInconsistent and `why` to the reason.
std::optional<PrinterModel> LoadPrinterModel(const std::string& path, int32_t& code,
                                             std::string& why);

// Finds the model that handles `driverName` among the *.json files of
// `folder`. Codes: kUnsupportedPrinter when none names the driver,
// kModelUnreadable when none does and some file could not be read,
// kModelInconsistent when the matching file is inconsistent.
std::optional<PrinterModel> FindPrinterModel(const std::string& folder,
                                             const std::string& driverName, int32_t& code);

}  // namespace refdriver
