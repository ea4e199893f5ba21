// Driverless printers named by URI, without a print service: the "ipp:"
// back end (one printer, QUILLOT_SPOOLER=ipp:URI) and the queues of another
// back end whose port is an ipp:// or ipps:// URI (a queues.json entry
// with "uri"), whose jobs go straight to the printer.
#pragma once

#include <memory>
#include <string>

#include "platform/spooler/Spooler.h"

namespace platform {

// The one queue of the "ipp:" back end: named after the printer
// (printer-info, else printer-name, else the URI's host), its driver name
// the printer's make and model.
class IppSpooler final : public Spooler {
 public:
  explicit IppSpooler(std::string uri) : uri_(std::move(uri)) {}
  bool EnumerateQueues(std::vector<SpoolQueue>& queues) override;
  std::optional<SpoolQueue> FindQueue(const std::string& name) override;
  std::optional<std::string> DefaultQueueName() override;
  std::unique_ptr<SpoolJob> StartJob(const std::string& queueName,
                                     const SpoolJobOptions& options) override;
  const char* Kind() const override { return "ipp"; }
  RasterConstraints RasterFor(const std::string& queueName) override;

 private:
  std::optional<SpoolQueue> Queue();
  std::string uri_;
};

// Wraps a back end: queues whose port is an IPP URI become driverless
// queues, and their jobs go to the printer.
class UriQueueSpooler final : public Spooler {
 public:
  explicit UriQueueSpooler(std::unique_ptr<Spooler> inner) : inner_(std::move(inner)) {}
  bool EnumerateQueues(std::vector<SpoolQueue>& queues) override;
  std::optional<SpoolQueue> FindQueue(const std::string& name) override;
  std::optional<std::string> DefaultQueueName() override { return inner_->DefaultQueueName(); }
  std::unique_ptr<SpoolJob> StartJob(const std::string& queueName,
                                     const SpoolJobOptions& options) override;
  const char* Kind() const override { return inner_->Kind(); }
  RasterConstraints RasterFor(const std::string& queueName) override;
  Spooler& Backend() override { return inner_->Backend(); }

 private:
  std::unique_ptr<Spooler> inner_;
};

// The driver name of a driverless queue is the printer's own
// printer-make-and-model; this one when the printer does not answer.
inline constexpr char kDriverlessDriverName[] = "IPP Everywhere";
std::string DriverlessModelName(const std::string& uri);

// Raster constraints of the printer at uri (empty when it does not answer).
RasterConstraints DriverlessRaster(const std::string& uri);

}  // namespace platform
