// A job sent straight to a driverless printer: Validate-Job, Create-Job,
// then one Send-Document whose PWG raster is streamed as the engine writes
// it (never buffered whole). Finish ends the document and follows the
// printer's job (job-state, job-impressions-completed) until it ends,
// reporting progress and cancelling it at the printer when asked. A job
// dropped before Finish (Cancel, destruction, failure) is cancelled at the
// printer with Cancel-Job, so nothing half-sent is printed.
#pragma once

#include <memory>
#include <string>

#include "platform/spooler/DriverlessPrinter.h"
#include "platform/spooler/Spooler.h"

namespace platform {

// Starts the job on the printer at uri; null with failure filled when the
// printer cannot be reached, refuses the job (Validate-Job or Create-Job)
// or reports a state that stops it (out of paper, jam, ...).
std::unique_ptr<SpoolJob> StartIppJob(const std::string& uri, const SpoolJobOptions& options,
                                      SpoolFailure& failure);

}  // namespace platform
