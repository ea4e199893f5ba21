#include "platform/spooler/IppSpooler.h"

#include "platform/spooler/IppClient.h"
#include "platform/spooler/IppJob.h"

namespace platform {
namespace {

// Queues with any other port stay as the wrapped back end reported them; each IPP port costs one
// printer query for the driver name.
void MarkDriverless(SpoolQueue& q) {
  if (!IsIppUri(q.port)) return;
  q.driverless = true;
  q.printerUri = q.port;
  q.driverName = DriverlessModelName(q.printerUri);
}

}  // namespace

std::string DriverlessModelName(const std::string& uri) {
  SpoolFailure failure;
  std::optional<DriverlessPrinter> p = QueryPrinterIdentity(uri, failure);
  // A printer that answers without a make and model also gets the fallback name.
  return p && !p->makeAndModel.empty() ? p->makeAndModel : std::string(kDriverlessDriverName);
}

RasterConstraints DriverlessRaster(const std::string& uri) {
  RasterConstraints out;
  SpoolFailure failure;
  // No answer leaves both lists empty, which RasterConstraints reads as accepting anything.
  if (std::optional<DriverlessPrinter> p = RecentDriverlessPrinter(uri, failure)) {
    out.resolutions = p->resolutions;
    out.types = p->rasterTypes;
  }
  return out;
}

std::optional<SpoolQueue> IppSpooler::Queue() {
  if (!IsIppUri(uri_)) {
    // Checked before any network exchange; the reason quotes at most 200 characters of the URI.
    lastFailure_ = {"not an ipp:// or ipps:// printer URI: " + uri_.substr(0, 200), true};
    return std::nullopt;
  }
  SpoolFailure failure;
  std::optional<DriverlessPrinter> p = QueryPrinterIdentity(uri_, failure);
  if (!p) {
    lastFailure_ = failure;
    return std::nullopt;
  }
  SpoolQueue q;
  q.name = p->name;
  if (q.name.empty()) {
    // The URI's host part.
    std::string rest = uri_.substr(uri_.find("://") + 3);
    q.name = rest.substr(0, rest.find('/'));
  }
  q.printerName = q.name;
  q.port = uri_;
  q.isDefault = true;
  q.driverless = true;
  q.printerUri = uri_;
  q.driverName = p->makeAndModel.empty() ? std::string(kDriverlessDriverName) : p->makeAndModel;
  return q;
}

bool IppSpooler::EnumerateQueues(std::vector<SpoolQueue>& queues) {
  queues.clear();
  std::optional<SpoolQueue> q = Queue();
  if (!q) return false;
  queues.push_back(std::move(*q));
  return true;
}

std::optional<SpoolQueue> IppSpooler::FindQueue(const std::string& name) {
  std::optional<SpoolQueue> q = Queue();
  // Only an exact match of the one queue's name succeeds.
  if (q && q->name == name) return q;
  return std::nullopt;
}

std::optional<std::string> IppSpooler::DefaultQueueName() {
  if (std::optional<SpoolQueue> q = Queue()) return q->name;
  return std::nullopt;
}

std::unique_ptr<SpoolJob> IppSpooler::StartJob(const std::string& queueName,
                                               const SpoolJobOptions& options) {
  (void)queueName;
  // The queue name is not consulted; every job of this back end goes to uri_.
  return StartIppJob(uri_, options, lastFailure_);
}

RasterConstraints IppSpooler::RasterFor(const std::string&) { return DriverlessRaster(uri_); }

bool UriQueueSpooler::EnumerateQueues(std::vector<SpoolQueue>& queues) {
  if (!inner_->EnumerateQueues(queues)) return false;
  for (SpoolQueue& q : queues) MarkDriverless(q);
  return true;
}

std::optional<SpoolQueue> UriQueueSpooler::FindQueue(const std::string& name) {
  std::optional<SpoolQueue> q = inner_->FindQueue(name);
  if (q) MarkDriverless(*q);
  return q;
}

std::unique_ptr<SpoolJob> UriQueueSpooler::StartJob(const std::string& queueName,
                                                    const SpoolJobOptions& options) {
  std::optional<SpoolQueue> q = FindQueue(queueName);
  if (q && q->driverless) return StartIppJob(q->printerUri, options, lastFailure_);
  std::unique_ptr<SpoolJob> job = inner_->StartJob(queueName, options);
  // The wrapped back end's reason is copied so LastFailure on the wrapper reports it.
  lastFailure_ = inner_->LastFailure();
  return job;
}

RasterConstraints UriQueueSpooler::RasterFor(const std::string& queueName) {
  std::optional<SpoolQueue> q = FindQueue(queueName);
  if (q && q->driverless) return DriverlessRaster(q->printerUri);
  return inner_->RasterFor(queueName);
}

std::unique_ptr<Spooler> OpenIppSpooler(const std::string& printerUri) {
  return std::make_unique<IppSpooler>(printerUri);
}

}  // namespace platform
