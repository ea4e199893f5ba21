/*
 * Binds a printer for one job. Open resolves the queue in the spooler, records its names, binds
 * the settings wrapper to the queue and reads the driver's data; Refresh rereads that data later.
 * The three driver records are allocated once in the constructor and filled in place.
 */
#include "engine/print/Printer.h"

#include "engine/catalog/CVEXPrinterSettingWrapper.h"
#include "platform/spooler/Spooler.h"

namespace CVPI {

Printer::Printer(CVEXPrinterSettingWrapper& wrapper)
    : wrapper_(wrapper),
      type_(std::make_unique<VEX_PRINTERTYPEW>()),
      printingInfo_(std::make_unique<VEX_PRINTINGINFW>()),
      settings_(std::make_unique<VEX_DATAINFW>()) {}

Printer::~Printer() = default;

bool Printer::Open(const std::string& queueName) {
  if (queueName.empty()) return false;
  std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler();
  if (!spooler) return false;
  const std::optional<platform::SpoolQueue> queue = spooler->FindQueue(queueName);
  if (!queue) return false;
  queueName_ = queue->name;
  // A queue without a printer name of its own uses the queue name.
  printerName_ = queue->printerName.empty() ? queue->name : queue->printerName;
  driverName_ = queue->driverName;
  if (!wrapper_.BindPrinter(queueName_, *type_)) return false;
  return Refresh();
}

bool Printer::Refresh() {
  return wrapper_.GetPrintingInfo(*printingInfo_) && wrapper_.GetSettings(*settings_);
}

}  // namespace CVPI
