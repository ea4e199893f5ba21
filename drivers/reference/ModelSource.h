// Where a bound printer's model comes from. The reference module reads the
// description in models/ that names the queue's driver; a module built on
// this code may register a provider that describes some printers itself
// (driverless printers describe themselves over IPP).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drivers/reference/PrinterModel.h"

namespace refdriver {

// Answers true when it handled printerName: then model is the printer's
// model, or none with code set to why it cannot be bound. False leaves the
// printer to the next provider and finally to models/.
using ModelProvider = bool (*)(const std::string& printerName, std::optional<PrinterModel>& model,
                               int32_t& code);

// Adds a provider (at static initialisation of the module).
void RegisterModelProvider(ModelProvider provider);

std::optional<PrinterModel> ModelForPrinter(const std::string& printerName,
                                            const std::string& modelsFolder, int32_t& code);

}  // namespace refdriver
