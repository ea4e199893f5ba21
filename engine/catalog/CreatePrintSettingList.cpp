/*
 * Runs CreatePrintSettingList. While holding the catalogue (kWait) and a CatalogWriteWatch,
 * RunCreate conditions the request, ensures the printer list, binds and loads one printer's media
 * cache, adds the requested paper size, resolves the settings, derives the printer's information
 * and writes the result document to JKEY_PRINTER_JSON_PATH. A failure raises an error detail that
 * depends on the change kind and on whether a catalogue write failed. The callback then decides
 * whether the front end's old result file is kept, and hands the final document to ProgressRecord.
 */
#include "engine/catalog/CreatePrintSettingList.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogSteps.h"
#include "engine/catalog/CatalogUse.h"
#include "engine/catalog/MediaCache.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/ParameterConditioner.h"
#include "engine/catalog/PrinterList.h"
#include "engine/catalog/PrinterListCache.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/catalog/QENResourceInfo.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/ProgressRecord.h"

// Kinds 1 to 5 give powers of two from 2 to 32, kind 6 gives 128, and kinds 9 and 10 share 512.
// Any other kind, 0 and 7 included, gives 0x8000, the same value as kCatalogOtherFailure. For
// example, kind 3 (paper size) gives 8.
uint32_t ResolutionFailureCode(int32_t kind) {
  switch (kind) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    case 5: return 32;
    case 6: return 128;
    case 9:
    case 10: return 512;
    default: return 0x8000;
  }
}

namespace {

using json = nlohmann::json;

// Removes a failed printer from the front end's printer list (the result
// file) and returns its index there; -1 when it is not listed.
int32_t RemoveFromFrontEndList(const std::string& resultPath, const std::string& queue) {
  JsonParameter doc;
  // An empty path or an unreadable file gives -1 and leaves the file untouched.
  if (resultPath.empty() || doc.LoadFile(resultPath) != 0) return -1;
  json& list = doc.Root()[JKEY_PRINTER_PRINTER_LIST];
  if (!list.is_array()) return -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // value() gives "" for an entry without a queue name, so such an entry matches only an empty
    // queue.
    if (list[i].is_object() && list[i].value(JKEY_PRINTER_QUEUE_NAME, "") == queue) {
      // Only the first match is removed. The returned index is its position before the erase.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      SaveJsonAtomically(doc, resultPath);
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// An empty list gives an empty JSON array rather than null.
json IdNameList(const std::vector<IdName>& list) {
  json out = json::array();
  for (const IdName& e : list)
    out.push_back({{JKEY_PRINTER_ID, e.id}, {JKEY_PRINTER_NAME, e.name}});
  return out;
}

JsonParameter ResultDocument(const std::vector<PrinterListEntry>& printers,
                             const PrinterListEntry& printer, const PrinterSettingRequest& request,
                             const ResolutionState& s, const DerivedInfo& d, double resolution) {
  // k turns 1/360-inch lengths into dots at the target resolution. At 720, k is 2, so a width of
  // 2880 units (8 inches) is written as 5760.
  const double k = resolution / 360.0;
  JsonParameter doc;
  json& r = doc.Root();
  r = json::object();
  json list = json::array();
  for (const PrinterListEntry& p : printers)
    list.push_back(
        {{JKEY_PRINTER_PRINTER_NAME, p.displayName}, {JKEY_PRINTER_QUEUE_NAME, p.printerID}});
  r[JKEY_PRINTER_PRINTER_LIST] = list;
  const PageGeometry& g = s.geometry;
  r[JKEY_PRINTER_PAPERINFO] = {{JKEY_PRINTER_PAPER_WIDTH, g.paperWidth * k},
                               {JKEY_PRINTER_PAPER_HEIGHT, g.paperHeight * k},
                               {JKEY_PRINTER_PAPER_MARGIN_LEFT, g.marginLeft * k},
                               {JKEY_PRINTER_PAPER_MARGIN_TOP, g.marginTop * k},
                               {JKEY_PRINTER_PAPER_MARGIN_RIGHT, g.marginRight * k},
                               {JKEY_PRINTER_PAPER_MARGIN_BOTTOM, g.marginBottom * k}};
  r[JKEY_PRINTER_PAPER_USERDEF_INFO] = {
      {JKEY_PRINTER_PAPER_USERDEF_MAX_WIDTH, s.customMaxWidth * k},
      {JKEY_PRINTER_PAPER_USERDEF_MAX_HEIGHT, s.customMaxHeight * k},
      {JKEY_PRINTER_PAPER_USERDEF_MIN_WIDTH, s.customMinWidth * k},
      {JKEY_PRINTER_PAPER_USERDEF_MIN_HEIGHT, s.customMinHeight * k}};
  json set = json::object();
  set[JKEY_PRINTER_PRINTER_NAME] = printer.displayName;
  set[JKEY_PRINTER_QUEUE_NAME] = printer.printerID;
  set[JKEY_PRINTER_MODEL_NAME] = d.modelName;
  set[JKEY_PRINTER_MEDIA_ID] = s.media;
  set[JKEY_PRINTER_PAPER_SIZE_ID] = s.paperSize;
  set[JKEY_PRINTER_PAPERSOURCE_ID] = s.packedSource;
  set[JKEY_PRINTER_QUALITY_ID] = s.quality;
  set[JKEY_PRINTER_QUALITY_NAME] = s.qualityName;
  set[JKEY_PRINTER_OVERCOAT_ID] = s.overcoat;
  set[JKEY_PRINTER_GLOSS_SMOOTH] = s.glossSmooth;
  set[JKEY_PRINTER_BOTTOM_SMOOTH] = s.bottomSmooth;
  set[JKEY_PRINTER_APP_PRIORITY] = s.appPriority;
  // Copies default to 1 when the request does not give them.
  set[JKEY_PRINTER_COPIES] = request.copies.present ? request.copies.value : 1.0;
  set[JKEY_PRINTER_BORDER_TYPE] = s.border;
  // The user width and height are written only when the resolution settled on a user-defined size
  // key.
  if (!s.userSizeKey.empty()) {
    set[JKEY_PRINTER_PAPER_USERDEF_WIDTH] = s.userWidth;
    set[JKEY_PRINTER_PAPER_USERDEF_HEIGHT] = s.userHeight;
  }
  set[JKEY_PRINTER_SUPPORT_BORDERLESS] = d.borderlessPossible ? 1 : 0;
  set[JKEY_PRINTER_SUPPORT_ROLLPAPER] = d.rollSource ? 1 : 0;
  set[JKEY_PRINTER_SUPPORT_ERGB] = d.extendedColorSpace;
  set[JKEY_PRINTER_SUPPORT_OVERCOAT] = d.overcoat;
  set[JKEY_PRINTER_SUPPORT_GLOSS_SMOOTHING] = d.glossSmoothing;
  set[JKEY_PRINTER_SUPPORT_BOTTOM_SMOOTH] = d.bottomSmoothing;
  set[JKEY_PRINTER_SUPPORT_APP_PRIORITY] = d.appPriority;
  set[JKEY_PRINTER_SUPPORT_MMS] = d.mediaInstaller;
  set[JKEY_PRINTER_MEDIA_IS_KMF] = d.userDefinedMedia;
  set[JKEY_ICC_PROFILE_NAME] = d.profileName;
  set[JKEY_ICC_PROFILE_PATH] = d.profilePath;
  // -1 is passed when the request carries no page colour type.
  set[JKEY_PAGE_COLOR_TYPE] = PageColorTypeFromColor(
      s.color, request.pageColorType.present ? request.pageColorType.Int() : -1);
  set[JKEY_PRINTER_TYPE] = d.printerType;
  set[JKEY_PRINTER_PAPERSOURCE_LIST] = IdNameList(s.paperSourceList);
  set[JKEY_PRINTER_PAPER_SIZE_LIST] = IdNameList(s.paperSizeList);
  set[JKEY_PRINTER_MEDIA_LIST] = IdNameList(s.mediaList);
  set[JKEY_PRINTER_QUALITY_LIST] = IdNameList(s.qualityList);
  set[JKEY_PRINTER_OVERCOAT_LIST] = IdNameList(s.overcoatList);
  set[JKEY_PRINTER_GLOSS_SMOOTHING_LIST] = IdNameList(s.glossList);
  set[JKEY_PRINTER_BOTTOM_SMOOTH_LIST] = IdNameList(s.bottomList);
  json rolls = json::array();
  // Roll widths are scaled like every other length and become doubles.
  for (int32_t w : s.rollWidths) rolls.push_back(w * k);
  set[JKEY_PRINTER_ROLL_WIDTH_LIST] = rolls;
  r[JKEY_PRINTER_CURRENTSET] = set;
  const ColorModeFlags& f = s.flags;
  r[JKEY_COLORSETTING_INK_LIST] = {{JKEY_COLORSETTING_INK_DIRECT, f.direct ? 1 : 0},
                                   {JKEY_COLORSETTING_INK_GRAY, f.gray ? 1 : 0},
                                   {JKEY_COLORSETTING_INK_TONR, f.tonr ? 1 : 0},
                                   {JKEY_COLORSETTING_INK_CMM, f.cmm ? 1 : 0},
                                   {JKEY_COLORSETTING_INK_FILM, f.film ? 1 : 0},
                                   {JKEY_COLORSETTING_INK_VIBRANT, f.vibrant ? 1 : 0}};
  json config = json::object();
  // A supported ranged setting gets a minimum and a maximum. A supported discrete setting gets its
  // value list. An unsupported setting gets only its support flag.
  for (const MediaSettingInfo& m : d.mediaSettings) {
    json e = {{JKEY_PRINTER_MEDIA_CONFIG_SUPPORT, m.supported}};
    if (m.supported && m.ranged) {
      e[JKEY_PRINTER_MEDIA_CONFIG_MIN] = m.minimum;
      e[JKEY_PRINTER_MEDIA_CONFIG_MAX] = m.maximum;
    } else if (m.supported) {
      json range = json::array();
      for (const IdName& v : m.values)
        range.push_back(
            {{JKEY_PRINTER_MEDIA_CONFIG_VALUE, v.id}, {JKEY_PRINTER_MEDIA_CONFIG_NAME, v.name}});
      e[JKEY_PRINTER_MEDIA_CONFIG_RANGE] = range;
    }
    // Entries are keyed by m.key, so a later setting with the same key replaces an earlier one.
    config[m.key] = e;
  }
  r[JKEY_PRINTER_MEDIA_CONFIG_INFO] = config;
  // Virtual paper is written only when the request asked for border type 2 and the geometry has a
  // virtual page.
  if (request.borderType.present && request.borderType.Int() == 2 && g.hasVirtual)
    r[JKEY_PRINTER_VIRTUAL_PAPERINFO] = {
        {JKEY_PRINTER_VIRTUAL_PAPER_WIDTH, g.virtualWidth * k},
        {JKEY_PRINTER_VIRTUAL_PAPER_HEIGHT, g.virtualHeight * k},
        {JKEY_PRINTER_VIRTUAL_PAPER_OFFSET_X, g.virtualOffsetX * k},
        {JKEY_PRINTER_VIRTUAL_PAPER_OFFSET_Y, g.virtualOffsetY * k}};
  return doc;
}

// Makes sure the requested paper size is in the loaded cache, extending
// the file with it when not.
bool EnsurePaperSize(const PrinterSettingRequest& request, const PrinterListEntry& printer,
                     const std::string& folder, JobContext& context) {
  if (request.IsUserDefinedSize()) {
    const double w = request.userWidth.value, h = request.userHeight.value;
    // The negated test also rejects NaN widths and heights.
    if (!(w > 0 && h > 0)) return false;
    // A size already in the cache needs no file write and no reload.
    if (HasCustomSize(w, h)) return true;
    if (!AddCustomSizeToCache(printer.printerID, folder, printer.inkSetID, w, h, context))
      return false;
    // The reload is forced (true) so the size just added to the file is seen in memory.
    return LoadMediaCache(printer.printerID, folder, printer.inkSetID, true, context);
  }
  // Without a requested size, the size of the last published resolution is checked.
  const int32_t size = request.paperSize.present ? request.paperSize.Int()
                                                 : MediaDatabase::Instance().Resolution().paperSize;
  if (HasPageSize(size)) return true;
  if (!AddPaperSizeToCache(printer.printerID, folder, printer.inkSetID, size, context))
    return false;
  return LoadMediaCache(printer.printerID, folder, printer.inkSetID, true, context);
}

bool RunCreate(JsonParameter& doc, PrinterSettingRequest& request, int32_t& kind, bool& saveFailed,
               JobContext& context, const CatalogWriteWatch& writes) {
  constexpr char kCommand[] = "CreatePrintSettingList";
  // For kinds 0 and 1, a request that cannot be conditioned is dropped along with its error
  // detail, and the command goes on with defaults. Every other kind fails here.
  if (!ParameterConditioner(doc, request, kind, false)) {
    if (kind > 1) return false;
    ClearErrorDetail();
    request.Clear();
  }
  const std::string folder = doc.GetString(JKEY_PRINTER_VEX_FOLDER);
  if (!CheckDataFolder(folder, kCommand)) return false;
  // Only kind 0 rebuilds the printer list from the spooler.
  if (!EnsurePrinterList(folder, kind == 0, context)) {
    // A cancel raises nothing. A failed write has already raised the disk-space code. Anything
    // else means no printer was usable.
    if (!context.IsCancelled() && !WriteFailed(writes, kCommand))
      RaiseErrorDetail(ErrorCode::kNoSupportedPrinter);
    return false;
  }
  std::vector<PrinterListEntry> printers;
  int32_t defaultIndex = 0;
  ReadPrinterList(printers, defaultIndex);
  ProgressRecord::Instance()->ReportPhase(ProgressPhase::kPrinterListDone, 100);
  if (printers.empty()) {
    RaiseErrorDetail(ErrorCode::kNoSupportedPrinter);
    return false;
  }
  int32_t index = -1;
  // Kind 0 ignores the requested queue and always starts from the default printer.
  if (kind != 0)
    for (std::size_t i = 0; i < printers.size(); ++i)
      if (printers[i].printerID == request.queueName) {
        index = static_cast<int32_t>(i);
        break;
      }
  if (index < 0) {
    // An unknown queue, or kind 0, falls back to the default printer with a cleared request that
    // keeps only its border type.
    request.ClearKeepingBorderType();
    index = defaultIndex;
  }
  // Only kind 0 retries. It removes the failing printer from the list cache, reloads the list and
  // starts again at index 0 with a cleared request, until a printer binds or the list is empty.
  // Kind 1 drops the printer from the front end's list and the cache, then fails. Other kinds fail
  // and leave both lists as they are.
  while (!BindAndLoad(printers[index], folder, kind, context)) {
    if (context.IsCancelled()) return false;
    // A printer whose cache could not be stored still works: keep it.
    if (WriteFailed(writes, kCommand)) return false;
    if (kind == 0) {
      if (!RemovePrinterFromCache(folder, index) || !LoadPrinterListCache(folder)) return false;
      ReadPrinterList(printers, defaultIndex);
      if (printers.empty()) {
        RaiseErrorDetail(ErrorCode::kNoSupportedPrinter);
        return false;
      }
      request.ClearKeepingBorderType();
      index = 0;
      continue;
    }
    if (kind == 1) {
      const int32_t listed =
          RemoveFromFrontEndList(doc.GetString(JKEY_PRINTER_JSON_PATH), printers[index].printerID);
      // The front end's index is used when the printer was listed there; otherwise the catalogue's
      // index is used.
      RemovePrinterFromCache(folder, listed >= 0 ? listed : index);
      LoadPrinterListCache(folder);
    }
    return false;
  }
  const PrinterListEntry printer = printers[index];
  request.queueName = printer.printerID;
  // WriteFailed raises the disk-space code only if a cache write failed on the way; a cancel
  // raises nothing.
  if (context.IsCancelled() || !EnsurePaperSize(request, printer, folder, context)) {
    WriteFailed(writes, kCommand);
    return false;
  }
  // The resource file is rewritten on a refresh or a printer change, or when none is loaded yet.
  // It is loaded only after a successful write, and a failure here does not stop the command.
  if (kind < 2 || !QENResourceInfo::Instance().State().loaded) {
    if (WriteQENResourceFile(printer.printerID, folder, printer.inkSetID))
      LoadQENResourceFile(printer.printerID, folder, printer.inkSetID);
  }
  // Resolution works on a copy, so a failed request leaves the published resolution as it was.
  ResolutionState state = MediaDatabase::Instance().Resolution();
  state.printerID = printer.printerID;
  if (!ResolveRequest(request, kind, state, context)) {
    RaiseErrorDetail(ResolutionFailureCode(kind), std::string(kCommand) +
                                                      ": the request cannot be resolved on " +
                                                      printer.printerID + "'s media cache");
    return false;
  }
  DerivedInfo derived;
  if (!DeriveInformation(request, state, derived)) {
    RaiseErrorDetail(kCatalogOtherFailure,
                     std::string(kCommand) + ": the media cache of " + printer.printerID +
                         " lacks the geometry or profile of the resolved settings");
    return false;
  }
  context.ReportPhase(ProgressPhase::kResolveSettings, 100);
  // Published only after resolving and deriving both succeed. Later calls start from this state
  // when the request names no paper size.
  MediaDatabase::Instance().PublishResolution(state);
  const double resolution = doc.GetNumber(JKEY_PRINTER_TARGETRESOLUTION);
  // Lengths are multiplied by it: a negative one would give negative sizes.
  if (!(resolution > 0) || !std::isfinite(resolution)) {
    RaiseErrorDetail(kCatalogOtherFailure,
                     "JKEY_PRINTER_TARGETRESOLUTION must be a positive number");
    return false;
  }
  const JsonParameter result =
      ResultDocument(printers, printer, request, state, derived, resolution);
  const std::string path = doc.GetString(JKEY_PRINTER_JSON_PATH);
  // An empty path counts as a failed save. saveFailed makes the callback drop the path from the
  // reply.
  if (path.empty() || !SaveResultAtomically(result, path)) {
    saveFailed = true;
    WriteFailed(writes, kCommand);
    return false;
  }
  return true;
}

}  // namespace

int32_t CreatePrintSettingListCallback(IPublicFunction&, JsonParameter& doc) {
  ProgressRecord* progress = ProgressRecord::Instance();
  progress->Reset();
  PrinterSettingRequest request;
  int32_t kind = 0;
  bool saveFailed = false;
  bool ok = false;
  {
    // The block ends before the reply is settled, so the watch, the context and then the catalogue
    // turn are released first.
    const CatalogUse use(CatalogUse::Mode::kWait);
    ProgressJobContext context;
    const CatalogWriteWatch writes;
    ok = RunCreate(doc, request, kind, saveFailed, context, writes);
  }
  if (!ok) {
    JsonParameter set;
    const bool hasSet = doc.GetObject(JKEY_PRINTER_CURRENTSET, set);
    // The old result path is kept only if saving did not fail, the kind is not 0, a kind-1 request
    // carried a current set of at most one member, and the file still opens. For example, a kind-2
    // failure with a readable file keeps the path, while kind 0 always removes it.
    const bool keep = !saveFailed && kind != 0 &&
                      (kind != 1 || (hasSet && set.MemberCount() <= 1)) &&
                      CanOpenFile(doc.GetString(JKEY_PRINTER_JSON_PATH));
    if (!keep) doc.RemovePrinterJsonPath();
    // Raised on every failed run, whatever RunCreate raised before.
    RaiseErrorDetail(kCatalogOtherFailure);
  }
  // On failure this copy may lack the result path, which tells the front end not to read the file.
  progress->SetResultDocument(JsonParameter::CopyFrom(doc));
  progress->Finish();
  return ok ? 0 : -1;
}
