// The CUPS back end (libcups): destinations in the scheduler's order, the
// default destination, printer-make-and-model as driver name, device-uri as
// port and printer-config-change-time as CustomCFGTimeStamp. The scheduler
// is the one libcups names (CUPS_SERVER, client.conf, the local socket).
// A queue whose PPD was made from a driverless printer's own attributes
// (its nickname says "IPP Everywhere" or "driverless") and whose device URI
// is ipp:// or ipps:// is a driverless queue: its jobs carry the job
// attributes that printer lists (media-col, print-quality,
// print-color-mode, copies) and the document passes through unchanged.
// Jobs are PWG raster documents sent with cupsCreateDestJob /
// cupsStartDestDocument; their colour is already managed by the engine.
#pragma once

#include "platform/spooler/Spooler.h"

namespace platform {

class CupsSpooler final : public Spooler {
 public:
  bool EnumerateQueues(std::vector<SpoolQueue>& queues) override;
  std::optional<SpoolQueue> FindQueue(const std::string& name) override;
  std::optional<std::string> DefaultQueueName() override;
  std::unique_ptr<SpoolJob> StartJob(const std::string& queueName,
                                     const SpoolJobOptions& options) override;
  const char* Kind() const override { return "cups"; }
  RasterConstraints RasterFor(const std::string& queueName) override;
};

}  // namespace platform
