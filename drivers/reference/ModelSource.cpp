/*
 * Finds a printer's model by asking each registered provider in turn and otherwise searching the
 * models folder for the driver of the printer's queue.
 */
#include "drivers/reference/ModelSource.h"

#include <vector>

#include "drivers/reference/ModelLoader.h"
#include "drivers/reference/QueueLookup.h"

namespace refdriver {
namespace {

std::vector<ModelProvider>& Providers() {
  static std::vector<ModelProvider> providers;
  return providers;
}

}  // namespace

void RegisterModelProvider(ModelProvider provider) { Providers().push_back(provider); }

// The first provider that answers true ends the search, even with an empty model, so later
// providers and models/ are never consulted.
std::optional<PrinterModel> ModelForPrinter(const std::string& printerName,
                                            const std::string& modelsFolder, int32_t& code) {
  for (ModelProvider provider : Providers()) {
    std::optional<PrinterModel> model;
    if (provider(printerName, model, code)) return model;
  }
  // The queue name is turned into a driver name before searching the folder.
  return FindPrinterModel(modelsFolder, DriverNameOfQueue(printerName), code);
}

}  // namespace refdriver
