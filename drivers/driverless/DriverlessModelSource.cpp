// Driverless printers in the settings module: a queue that the spooler
// names driverless (a CUPS queue made from the printer's attributes, a
// queues.json entry with a printer URI, the ipp: back end) is described by
// the printer itself. Its model description is made from its IPP
// attributes (DriverlessCache) and then read by the module's own reader,
// so everything else the module does works for it unchanged.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "drivers/driverless/DriverlessCache.h"
#include "drivers/reference/ModelLoader.h"
#include "drivers/reference/ModelSource.h"
#include "platform/message/LibraryLog.h"
#include "platform/spooler/Spooler.h"
#include "settingslink/VexTypes.h"

namespace {

bool DescribeDriverless(const std::string& printerName,
                        std::optional<refdriver::PrinterModel>& model, int32_t& code) {
  std::optional<platform::SpoolQueue> queue;
  if (std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler())
    queue = spooler->FindQueue(printerName);
  if (!queue || !queue->driverless) return false;
  try {
    std::string reason;
    const std::string path =
        driverless::ModelDescriptionFor(queue->printerUri, driverless::CacheFolder(), reason);
    if (!reason.empty()) platform::LogLibraryMessage("driverless", printerName + ": " + reason);
    if (path.empty()) {
      code = VexResult::kUnsupportedPrinter;
      return true;
    }
    std::string why;
    model = refdriver::LoadPrinterModel(path, code, why);
    if (!model) platform::LogLibraryMessage("driverless", printerName + ": " + why);
  } catch (const nlohmann::json::exception& e) {
    // The description is built from the printer's answer, outside input:
    // one the model cannot be made of leaves the printer unsupported.
    platform::LogLibraryMessage("driverless", printerName + ": " + e.what());
    model.reset();
    code = VexResult::kUnsupportedPrinter;
  }
  return true;
}

const bool kRegistered = (refdriver::RegisterModelProvider(&DescribeDriverless), true);

}  // namespace
