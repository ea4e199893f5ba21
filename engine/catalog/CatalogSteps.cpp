#include "engine/catalog/CatalogSteps.h"

#include <memory>

#include "engine/catalog/MediaCache.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterList.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/JsonKeys.h"
#include "platform/spooler/Spooler.h"

// Refuses an empty or relative driver-data folder (code 256).
bool CheckDataFolder(const std::string& folder, const char* command) {
  if (IsUsableDataFolder(folder)) return true;
  RaiseErrorDetail(ErrorCode::kPrintSettingsUnreadable,
                   std::string(command) + ": " + JKEY_PRINTER_VEX_FOLDER +
                       " must be an absolute folder, not \"" + folder + "\"");
  return false;
}

// A catalogue file could not be stored: nothing was removed, the disk-space
// code says why.
bool WriteFailed(const CatalogWriteWatch& watch, const char* command) {
  if (!watch.Failed()) return false;
  RaiseErrorDetail(ErrorCode::kDiskSpace, std::string(command) + ": cannot write " +
                                              watch.FailedPath() +
                                              "; the catalogue files are kept as they were");
  return true;
}

bool EnsurePrinterList(const std::string& folder, bool rebuild, JobContext& context) {
  if (!rebuild && MediaDatabase::Instance().PrinterListLoaded()) return true;
  std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler();
  if (!spooler || !BuildPrinterList(folder, *spooler, context)) return false;
  return LoadPrinterListCache(folder);
}

// Binds the catalogue accessor when needed and loads (or builds) the
// printer's media cache.
bool BindAndLoad(const PrinterListEntry& printer, const std::string& folder, int32_t kind,
                 JobContext& context) {
  VEXAccessor* acc = nullptr;
  if (kind == 0 || kind == 1) {
    // A fresh driver binding: the validity test below then reads the
    // driver's version through it, so a current cache is kept loaded.
    ResetCatalogVexAccessor();
    acc = CatalogVexAccessor();
    if (!acc || acc->PrinterSpecifies(printer.printerID) != 0) return false;
  } else {
    acc = CatalogVexAccessor();
    if (!acc) return false;
  }
  if (!IsMediaCacheValid(printer.printerID) && acc->PrinterSpecifies(printer.printerID) != 0)
    return false;
  if (LoadMediaCache(printer.printerID, folder, printer.inkSetID, kind == 0, context)) return true;
  if (context.IsCancelled() || !BuildMediaCache(printer.printerID, folder, context)) return false;
  return LoadMediaCache(printer.printerID, folder, printer.inkSetID, true, context);
}

// Resolves with the base media in place of a user-defined media.
bool ResolveRequest(const PrinterSettingRequest& request, int32_t kind, ResolutionState& state,
                    JobContext& context) {
  PrinterSettingRequest r = request;
  if (r.IsUserDefinedMedia()) r.media = r.baseMedia;
  if (!ResolveSettings(r, kind, state, context)) return false;
  if (request.IsUserDefinedMedia()) state.media = request.media.Int();
  return true;
}
