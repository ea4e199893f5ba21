// CVPI::Printer: the driver connection of the selected printer for one
// print job. Bound through the process-wide settings wrapper; holds the
// driver's printer type record, printing information and settings block,
// the printer's name, the driver's name for it and the queue name.
#pragma once

#include <memory>
#include <string>

#include "settingslink/VexTypes.h"

class CVEXPrinterSettingWrapper;

namespace CVPI {

class Printer {
 public:
  explicit Printer(CVEXPrinterSettingWrapper& wrapper);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Looks the queue up in the spooler and binds the driver to its printer.
  bool Open(const std::string& queueName);
  // Re-reads the printing information and settings after settings changed.
  bool Refresh();

  CVEXPrinterSettingWrapper& Wrapper() { return wrapper_; }
  const VEX_PRINTERTYPEW& Type() const { return *type_; }
  const VEX_PRINTINGINFW& PrintingInfo() const { return *printingInfo_; }
  const VEX_DATAINFW& Settings() const { return *settings_; }
  const std::string& PrinterName() const { return printerName_; }
  const std::string& DriverName() const { return driverName_; }
  const std::string& QueueName() const { return queueName_; }

 private:
  CVEXPrinterSettingWrapper& wrapper_;
  std::unique_ptr<VEX_PRINTERTYPEW> type_;
  std::unique_ptr<VEX_PRINTINGINFW> printingInfo_;
  std::unique_ptr<VEX_DATAINFW> settings_;
  std::string printerName_;
  std::string driverName_;
  std::string queueName_;
};

}  // namespace CVPI
