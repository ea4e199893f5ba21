// One reader per section of a printer model description. Each reads its
// section of `root` into `model` and checks what the section alone can tell
// (types, required fields, value ranges); references between sections are
// checked afterwards by CheckModelReferences. Errors throw ModelError.
#pragma once

#include <nlohmann/json.hpp>

#include "drivers/reference/PrinterModel.h"

namespace refdriver {

// Display name, driver names, printer type record fields, resolution,
// data file, extension strings and capability flags.
void ReadIdentity(const nlohmann::json& root, PrinterModel& model);
void ReadSources(const nlohmann::json& root, PrinterModel& model);
void ReadSizes(const nlohmann::json& root, PrinterModel& model);
void ReadInks(const nlohmann::json& root, PrinterModel& model);
void ReadQualities(const nlohmann::json& root, PrinterModel& model);
void ReadMedia(const nlohmann::json& root, PrinterModel& model);
// Extension items with their values, default, range and ink condition.
void ReadItems(const nlohmann::json& root, PrinterModel& model);
void ReadPrintingOverrides(const nlohmann::json& root, PrinterModel& model);
void ReadPresets(const nlohmann::json& root, PrinterModel& model);
// Injected failures: call name -> result code.
void ReadFailures(const nlohmann::json& root, PrinterModel& model);
void ReadDefaults(const nlohmann::json& root, PrinterModel& model);

}  // namespace refdriver
