/*
 * Gives a print job its own way into the catalogue, holding a CatalogUse in wait mode for the
 * whole of each call. LoadPrinterForJob checks the folder, makes sure the printer list exists, and
 * looks the queue up. It then binds and loads its media cache and its QEN file. ResolveForJob
 * starts from the published resolution state, resolves and derives the request, and publishes the
 * result.
 */
#include "engine/catalog/PrintJobCatalog.h"

#include <vector>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogSteps.h"
#include "engine/catalog/CatalogUse.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterList.h"
#include "engine/catalog/PrinterListCache.h"
#include "engine/catalog/QENResourceInfo.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/core/JobContext.h"

bool LoadPrinterForJob(const std::string& folderIn, const std::string& queueName,
                       JobContext& context) {
  const CatalogUse use(CatalogUse::Mode::kWait);
  // An empty folder falls back to the folder remembered by the last printer-list load.
  const std::string folder = folderIn.empty() ? MediaDatabase::Instance().Folder() : folderIn;
  if (!CheckDataFolder(folder, "PrintPage")) return false;
  const CatalogWriteWatch writes;
  if (!EnsurePrinterList(folder, false, context)) {
    WriteFailed(writes, "PrintPage");
    return false;
  }
  std::vector<PrinterListEntry> printers;
  int32_t defaultIndex = 0;
  ReadPrinterList(printers, defaultIndex);
  // A queue missing from the cached list fails here, with no write-failure report.
  if (!ContainsPrinter(printers, queueName)) return false;
  const PrinterListEntry printer{"", queueName, FindInkSetID(printers, queueName)};
  if (!BindAndLoad(printer, folder, 2, context)) {
    WriteFailed(writes, "PrintPage");
    return false;
  }
  if (!QENResourceInfo::Instance().State().loaded ||
      QENResourceInfo::Instance().State().printerID != queueName) {
    // A QEN file that cannot be loaded is written and loaded again; if writing fails, the job
    // still returns true.
    if (!LoadQENResourceFile(queueName, folder, printer.inkSetID) &&
        WriteQENResourceFile(queueName, folder, printer.inkSetID))
      LoadQENResourceFile(queueName, folder, printer.inkSetID);
  }
  return true;
}

bool ResolveForJob(const PrinterSettingRequest& request, ResolutionState& state,
                   JobContext& context) {
  const CatalogUse use(CatalogUse::Mode::kWait);
  // Starting from the published state keeps the last resolved values for fields the request leaves
  // unset. The published state changes only after both resolving and deriving succeed.
  state = MediaDatabase::Instance().Resolution();
  state.printerID =
      request.queueName.empty() ? MediaDatabase::Instance().MediaPrinterID() : request.queueName;
  if (!ResolveRequest(request, 2, state, context)) return false;
  DerivedInfo derived;
  if (!DeriveInformation(request, state, derived)) return false;
  MediaDatabase::Instance().PublishResolution(state);
  return true;
}
