/*
 * Runs GetMediaParam: takes the catalogue without waiting, checks the request, ensures the printer
 * list and the printer's media cache, resolves the asked media on a copy of the published state,
 * then derives its profile and media settings. It then resolves the previous media again on a
 * fresh copy and publishes that only if it succeeds. Finally it saves the result at the result
 * path. Any false from RunGetMediaParam makes the callback drop the result path and add the
 * general failure code.
 */
#include "engine/catalog/GetMediaParam.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogSteps.h"
#include "engine/catalog/CatalogUse.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterList.h"
#include "engine/catalog/PrinterListCache.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/JsonKeys.h"

namespace {

using json = nlohmann::json;

bool RunGetMediaParam(JsonParameter& doc) {
  constexpr char kCommand[] = "GetMediaParam";
  // A synchronous command: it reports to no job's progress record and
  // never waits for a job that holds the catalogue.
  const CatalogUse use(CatalogUse::Mode::kTry);
  if (!use.Held()) {
    RaiseErrorDetail(ResultBusy,
                     std::string(kCommand) + ": a running job is rebuilding the catalogue");
    return false;
  }
  // A quiet context, so phases reported while loading reach no job's progress record.
  QuietJobContext context;
  // Watches catalogue writes, so WriteFailed can report a failed write in place of the generic
  // code.
  const CatalogWriteWatch writes;
  const std::string folder = doc.GetString(JKEY_PRINTER_VEX_FOLDER);
  const std::string queue = doc.GetString(JKEY_PRINTER_QUEUE_NAME);
  // A missing or non-numeric media identifier fails before any catalogue work.
  if (!doc.IsNumber(JKEY_PRINTER_MEDIA_ID)) {
    RaiseErrorDetail(ErrorCode::kMediaNotResolved,
                     std::string(kCommand) + ": " + JKEY_PRINTER_MEDIA_ID + " is missing");
    return false;
  }
  const int32_t media = doc.GetInt(JKEY_PRINTER_MEDIA_ID);
  if (!CheckDataFolder(folder, kCommand)) return false;
  if (!EnsurePrinterList(folder, false, context)) {
    // When a write failed, WriteFailed has already raised its code; otherwise no supported printer
    // is reported.
    if (!WriteFailed(writes, kCommand)) RaiseErrorDetail(ErrorCode::kNoSupportedPrinter);
    return false;
  }
  std::vector<PrinterListEntry> printers;
  int32_t defaultIndex = 0;
  ReadPrinterList(printers, defaultIndex);
  // A queue missing from the printer list counts as an unresolved media.
  if (!ContainsPrinter(printers, queue)) {
    RaiseErrorDetail(ErrorCode::kMediaNotResolved);
    return false;
  }
  PrinterListEntry printer{"", queue, FindInkSetID(printers, queue)};
  if (!BindAndLoad(printer, folder, 2, context)) {
    WriteFailed(writes, kCommand);
    return false;
  }
  // The work happens on a copy of the published state; previous keeps its media so it can be
  // resolved again afterwards.
  ResolutionState state = MediaDatabase::Instance().Resolution();
  const int32_t previous = state.media;
  PrinterSettingRequest request;
  request.media.Set(media);
  request.baseMedia.Set(media);
  // Resolution may settle on another media; anything but the asked one counts as failure.
  if (!ResolveSettings(request, 2, state, context) || state.media != media) {
    RaiseErrorDetail(ErrorCode::kMediaNotResolved);
    return false;
  }
  DerivedInfo derived;
  state.printerID = queue;
  if (!DeriveInformation(request, state, derived)) {
    RaiseErrorDetail(ErrorCode::kMediaNotResolved);
    return false;
  }
  JsonParameter result;
  json info = {{JKEY_PRINTER_MEDIA_BASEMEDIA_ID, media},
               {JKEY_PRINTER_MEDIA_PROFILE_PATH, derived.profilePath},
               {JKEY_PRINTER_MEDIA_PROFILE_NAME, derived.profileName}};
  // Only supported settings are written, each under its own key with its current value.
  for (const MediaSettingInfo& s : derived.mediaSettings)
    if (s.supported) info[s.key] = s.current;
  result.Root() = json::object();
  result.Root()[JKEY_PRINTER_MEDIA_USERDEF_INFO] = info;
  // Back to the media the state had before.
  PrinterSettingRequest restore;
  restore.media.Set(previous);
  ResolutionState back = MediaDatabase::Instance().Resolution();
  // The restore starts from the state as currently published; its failure does not fail the
  // command.
  if (ResolveSettings(restore, 2, back, context)) MediaDatabase::Instance().PublishResolution(back);
  const std::string path = doc.GetString(JKEY_PRINTER_JSON_PATH);
  // An empty result path fails the command even though the media was resolved.
  return !path.empty() && SaveResultAtomically(result, path);
}

}  // namespace

int32_t GetMediaParamCallback(IPublicFunction&, JsonParameter& doc) {
  const bool ok = RunGetMediaParam(doc);
  if (!ok) {
    // On failure the reply carries no result path, and the general code is added after any code
    // raised inside.
    doc.RemovePrinterJsonPath();
    RaiseErrorDetail(kCatalogOtherFailure);
    return -1;
  }
  return 0;
}
