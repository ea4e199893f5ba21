#include "engine/catalog/PrintSettingCommands.h"

#include <cmath>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/CatalogUse.h"
#include "engine/catalog/MediaCache.h"
#include "engine/catalog/PrinterList.h"
#include "engine/catalog/QENResourceInfo.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/ProgressRecord.h"
#include "engine/core/UtilPosix.h"
#include "platform/files/FileSystem.h"
#include "platform/process/ProcessStart.h"
#include "platform/spooler/Spooler.h"

namespace {

using json = nlohmann::json;
using catalogunits::RoundHalfUp32;

// ---------------------------------------------------------------- request

void ReadNumber(const JsonParameter& doc, const char* key, RequestNumber& out) {
  if (doc.IsNumber(key)) out.Set(doc.GetNumber(key));
}

}  // namespace

int32_t RequestNumber::Int() const { return RoundHalfUp32(value); }

int32_t ColorFromPageColorType(int32_t type, bool printJob) {
  switch (type) {
    case 0:
    case 3: return 1;
    case 1: return 2;
    case 2: return 4;
    case 4: return printJob ? 1 : 1010;
    case 5: return printJob ? 1 : 1015;
    default: return 1;
  }
}

int32_t PageColorTypeFromColor(int32_t color, int32_t requested) {
  switch (color) {
    case 2: return 1;
    case 4: return 2;
    case 1010: return 4;
    case 1015: return 5;
    default: return requested == 0 || requested == 3 ? requested : 0;
  }
}

PrintSetting::PrintSetting(std::string name, CommandCallback callback)
    : IPublicFunction(std::move(name), callback), database_(&MediaDatabase::Instance()) {
  QENResourceInfo::Instance();
}

bool ParameterConditioner(const JsonParameter& doc, PrinterSettingRequest& request,
                          int32_t& changeKind, bool printJob) {
  bool ok = true;
  changeKind = 0;
  request.Clear();
  try {
    if (!doc.IsNumber(JKEY_PRINTER_CHANGED_PARAM)) {
      ok = false;
    } else {
      changeKind = doc.GetInt(JKEY_PRINTER_CHANGED_PARAM);
      JsonParameter set;
      if (doc.GetObject(JKEY_PRINTER_CURRENTSET, set) && set.IsObjectRoot()) {
        request.multipleMembers = set.MemberCount() > 1;
        request.queueName = set.GetString(JKEY_PRINTER_QUEUE_NAME);
        ReadNumber(set, JKEY_PRINTER_MEDIA_ID, request.media);
        ReadNumber(set, JKEY_PRINTER_PAPER_SIZE_ID, request.paperSize);
        ReadNumber(set, JKEY_PRINTER_PAPERSOURCE_ID, request.paperSource);
        ReadNumber(set, JKEY_PRINTER_QUALITY_ID, request.quality);
        if (set.IsString(JKEY_PRINTER_QUALITY_NAME)) {
          request.qualityName = set.GetString(JKEY_PRINTER_QUALITY_NAME);
          request.hasQualityName = true;
        }
        ReadNumber(set, JKEY_PRINTER_OVERCOAT_ID, request.overcoat);
        ReadNumber(set, JKEY_PRINTER_GLOSS_SMOOTH, request.glossSmooth);
        ReadNumber(set, JKEY_PRINTER_BOTTOM_SMOOTH, request.bottomSmooth);
        ReadNumber(set, JKEY_PRINTER_APP_PRIORITY, request.appPriority);
        ReadNumber(set, JKEY_PRINTER_COPIES, request.copies);
        if (request.IsUserDefinedSize()) {
          ReadNumber(set, JKEY_PRINTER_PAPER_USERDEF_WIDTH, request.userWidth);
          ReadNumber(set, JKEY_PRINTER_PAPER_USERDEF_HEIGHT, request.userHeight);
        }
        ReadNumber(set, JKEY_PAGE_COLOR_TYPE, request.pageColorType);
        if (request.pageColorType.present)
          request.color.Set(ColorFromPageColorType(request.pageColorType.Int(), printJob));
        ReadNumber(set, JKEY_PRINTER_BORDER_TYPE, request.borderType);
        if (request.IsUserDefinedMedia()) {
          JsonParameter info;
          if (!set.GetObject(JKEY_PRINTER_MEDIA_USERDEF_INFO, info) || !info.IsObjectRoot()) {
            RaiseErrorDetail(
                ErrorCode::kResolveKind2);  // 4: user-defined media without its description
            ok = false;
          } else {
            request.hasUserMedia = true;
            ReadNumber(info, JKEY_PRINTER_MEDIA_BASEMEDIA_ID, request.baseMedia);
            request.profilePath = info.GetString(JKEY_PRINTER_MEDIA_PROFILE_PATH);
            request.profileName = info.GetString(JKEY_PRINTER_MEDIA_PROFILE_NAME);
            for (const MediaSettingKey& k : MediaSettingKeys())
              if (info.IsNumber(k.key)) request.mediaSettings[k.key] = info.GetNumber(k.key);
          }
        }
      } else if (changeKind > 1) {
        ok = false;
      }
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    RaiseErrorDetail(ErrorCode::kPrintSettingsUnreadable);
    request.Clear();
  }
  ProgressRecord::Instance()->ReportPhase(ProgressPhase::kReadSettings, 100);
  return ok;
}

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

constexpr uint32_t kOtherFailure = 0x8000;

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

// Removes a failed printer from the front end's printer list (the result
// file) and returns its index there; -1 when it is not listed.
int32_t RemoveFromFrontEndList(const std::string& resultPath, const std::string& queue) {
  JsonParameter doc;
  if (resultPath.empty() || doc.LoadFile(resultPath) != 0) return -1;
  json& list = doc.Root()[JKEY_PRINTER_PRINTER_LIST];
  if (!list.is_array()) return -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_object() && list[i].value(JKEY_PRINTER_QUEUE_NAME, "") == queue) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      SaveJsonAtomically(doc, resultPath);
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

json IdNameList(const std::vector<IdName>& list) {
  json out = json::array();
  for (const IdName& e : list)
    out.push_back({{JKEY_PRINTER_ID, e.id}, {JKEY_PRINTER_NAME, e.name}});
  return out;
}

JsonParameter ResultDocument(const std::vector<PrinterListEntry>& printers,
                             const PrinterListEntry& printer, const PrinterSettingRequest& request,
                             const ResolutionState& s, const DerivedInfo& d, double resolution) {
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
  set[JKEY_PRINTER_COPIES] = request.copies.present ? request.copies.value : 1.0;
  set[JKEY_PRINTER_BORDER_TYPE] = s.border;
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
    config[m.key] = e;
  }
  r[JKEY_PRINTER_MEDIA_CONFIG_INFO] = config;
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
    if (!(w > 0 && h > 0)) return false;
    if (HasCustomSize(w, h)) return true;
    if (!AddCustomSizeToCache(printer.printerID, folder, printer.inkSetID, w, h, context))
      return false;
    return LoadMediaCache(printer.printerID, folder, printer.inkSetID, true, context);
  }
  const int32_t size = request.paperSize.present ? request.paperSize.Int()
                                                 : MediaDatabase::Instance().Resolution().paperSize;
  if (HasPageSize(size)) return true;
  if (!AddPaperSizeToCache(printer.printerID, folder, printer.inkSetID, size, context))
    return false;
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

bool RunCreate(JsonParameter& doc, PrinterSettingRequest& request, int32_t& kind, bool& saveFailed,
               JobContext& context, const CatalogWriteWatch& writes) {
  constexpr char kCommand[] = "CreatePrintSettingList";
  if (!ParameterConditioner(doc, request, kind, false)) {
    if (kind > 1) return false;
    ClearErrorDetail();
    request.Clear();
  }
  const std::string folder = doc.GetString(JKEY_PRINTER_VEX_FOLDER);
  if (!CheckDataFolder(folder, kCommand)) return false;
  if (!EnsurePrinterList(folder, kind == 0, context)) {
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
  if (kind != 0)
    for (std::size_t i = 0; i < printers.size(); ++i)
      if (printers[i].printerID == request.queueName) {
        index = static_cast<int32_t>(i);
        break;
      }
  if (index < 0) {
    request.ClearKeepingBorderType();
    index = defaultIndex;
  }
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
      RemovePrinterFromCache(folder, listed >= 0 ? listed : index);
      LoadPrinterListCache(folder);
    }
    return false;
  }
  const PrinterListEntry printer = printers[index];
  request.queueName = printer.printerID;
  if (context.IsCancelled() || !EnsurePaperSize(request, printer, folder, context)) {
    WriteFailed(writes, kCommand);
    return false;
  }
  if (kind < 2 || !QENResourceInfo::Instance().State().loaded) {
    if (WriteQENResourceFile(printer.printerID, folder, printer.inkSetID))
      LoadQENResourceFile(printer.printerID, folder, printer.inkSetID);
  }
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
    RaiseErrorDetail(kOtherFailure, std::string(kCommand) + ": the media cache of " +
                                        printer.printerID +
                                        " lacks the geometry or profile of the resolved settings");
    return false;
  }
  context.ReportPhase(ProgressPhase::kResolveSettings, 100);
  MediaDatabase::Instance().PublishResolution(state);
  const double resolution = doc.GetNumber(JKEY_PRINTER_TARGETRESOLUTION);
  // Lengths are multiplied by it: a negative one would give negative sizes.
  if (!(resolution > 0) || !std::isfinite(resolution)) {
    RaiseErrorDetail(kOtherFailure, "JKEY_PRINTER_TARGETRESOLUTION must be a positive number");
    return false;
  }
  const JsonParameter result =
      ResultDocument(printers, printer, request, state, derived, resolution);
  const std::string path = doc.GetString(JKEY_PRINTER_JSON_PATH);
  if (path.empty() || !SaveResultAtomically(result, path)) {
    saveFailed = true;
    WriteFailed(writes, kCommand);
    return false;
  }
  return true;
}

int32_t CreatePrintSettingList(IPublicFunction&, JsonParameter& doc) {
  ProgressRecord* progress = ProgressRecord::Instance();
  progress->Reset();
  PrinterSettingRequest request;
  int32_t kind = 0;
  bool saveFailed = false;
  bool ok = false;
  try {
    const CatalogUse use(CatalogUse::Mode::kWait);
    ProgressJobContext context;
    const CatalogWriteWatch writes;
    ok = RunCreate(doc, request, kind, saveFailed, context, writes);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    JsonParameter set;
    const bool hasSet = doc.GetObject(JKEY_PRINTER_CURRENTSET, set);
    const bool keep = !saveFailed && kind != 0 &&
                      (kind != 1 || (hasSet && set.MemberCount() <= 1)) &&
                      CanOpenFile(doc.GetString(JKEY_PRINTER_JSON_PATH));
    if (!keep) doc.RemovePrinterJsonPath();
    RaiseErrorDetail(kOtherFailure);
  }
  progress->SetResultDocument(JsonParameter::CopyFrom(doc));
  progress->Finish();
  return ok ? 0 : -1;
}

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
  QuietJobContext context;
  const CatalogWriteWatch writes;
  const std::string folder = doc.GetString(JKEY_PRINTER_VEX_FOLDER);
  const std::string queue = doc.GetString(JKEY_PRINTER_QUEUE_NAME);
  if (!doc.IsNumber(JKEY_PRINTER_MEDIA_ID)) {
    RaiseErrorDetail(ErrorCode::kMediaNotResolved,
                     std::string(kCommand) + ": " + JKEY_PRINTER_MEDIA_ID + " is missing");
    return false;
  }
  const int32_t media = doc.GetInt(JKEY_PRINTER_MEDIA_ID);
  if (!CheckDataFolder(folder, kCommand)) return false;
  if (!EnsurePrinterList(folder, false, context)) {
    if (!WriteFailed(writes, kCommand)) RaiseErrorDetail(ErrorCode::kNoSupportedPrinter);
    return false;
  }
  std::vector<PrinterListEntry> printers;
  int32_t defaultIndex = 0;
  ReadPrinterList(printers, defaultIndex);
  if (!ContainsPrinter(printers, queue)) {
    RaiseErrorDetail(ErrorCode::kMediaNotResolved);
    return false;
  }
  PrinterListEntry printer{"", queue, FindInkSetID(printers, queue)};
  if (!BindAndLoad(printer, folder, 2, context)) {
    WriteFailed(writes, kCommand);
    return false;
  }
  ResolutionState state = MediaDatabase::Instance().Resolution();
  const int32_t previous = state.media;
  PrinterSettingRequest request;
  request.media.Set(media);
  request.baseMedia.Set(media);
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
  for (const MediaSettingInfo& s : derived.mediaSettings)
    if (s.supported) info[s.key] = s.current;
  result.Root() = json::object();
  result.Root()[JKEY_PRINTER_MEDIA_USERDEF_INFO] = info;
  // Back to the media the state had before.
  PrinterSettingRequest restore;
  restore.media.Set(previous);
  ResolutionState back = MediaDatabase::Instance().Resolution();
  if (ResolveSettings(restore, 2, back, context)) MediaDatabase::Instance().PublishResolution(back);
  const std::string path = doc.GetString(JKEY_PRINTER_JSON_PATH);
  return !path.empty() && SaveResultAtomically(result, path);
}

int32_t GetMediaParam(IPublicFunction&, JsonParameter& doc) {
  bool ok = false;
  try {
    ok = RunGetMediaParam(doc);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    doc.RemovePrinterJsonPath();
    RaiseErrorDetail(kOtherFailure);
    return -1;
  }
  return 0;
}

int32_t LaunchMediaInstaller(IPublicFunction&, JsonParameter& doc) {
  try {
    const std::string program = CVPI::PosixUtil().MediaInstallerPath();
    if (program.empty()) {
      RaiseErrorDetail(ErrorCode::kLaunchFailed);
      return -1;
    }
    // The queue name is one argument, whatever it holds.
    const pid_t pid = platform::Spawn(
        program, {"-p", doc.GetString(JKEY_PRINTER_QUEUE_NAME), "-download", "-t", "dark"});
    if (pid < 0) {
      RaiseErrorDetail(ErrorCode::kLaunchFailed);
      return -1;
    }
    platform::ReleaseChild(pid);
    return 0;
  } catch (...) {
    RaiseErrorDetail(ErrorCode::kLaunchFailed);
    return -1;
  }
}

// Whether the named printer's own media cache file is current; false when
// it is missing or unreadable. Leaves the loaded catalogue and its driver
// binding untouched.
bool PrinterFilesAreCurrent(const std::string& folder, const std::string& queue) {
  if (!IsUsableDataFolder(folder)) return false;
  JsonParameter listDoc;
  if (!LoadPrinterListCacheFile(folder, listDoc)) return false;
  std::vector<PrinterListEntry> printers;
  int32_t defaultIndex = 0;
  if (!PrinterListFromDocument(listDoc, printers, defaultIndex) ||
      !ContainsPrinter(printers, queue))
    return false;
  const std::string path =
      platform::JoinPath(folder, MediaCacheFileName(queue, FindInkSetID(printers, queue)));
  JsonParameter cache;
  if (!CanOpenFile(path) || cache.LoadFile(path) != 0) return false;
  VEXAccessor probe;
  std::string version = "0";
  if (probe.PrinterSpecifies(queue) == 0) {
    std::string v;
    if (probe.GetExtensionString(6, 1, v) == 0 && !v.empty()) version = v;
  }
  return CacheDocumentIsCurrent(cache, version, CustomConfigStamp(queue));
}

int32_t CheckMediaUpdate(IPublicFunction&, JsonParameter& doc) {
  bool needsUpdate = true;
  int32_t result = -1;
  try {
    if (MediaDatabase::Exists()) {
      std::string folder = doc.GetString(JKEY_PRINTER_VEX_FOLDER);
      if (folder.empty()) folder = MediaDatabase::Instance().Folder();
      needsUpdate = !PrinterFilesAreCurrent(folder, doc.GetString(JKEY_PRINTER_QUEUE_NAME));
      result = 0;
    }
  } catch (...) {
    needsUpdate = true;
  }
  doc.Root() = json::object();
  doc.SetBool(JKEY_MEDIA_NEEDS_UPDATE, needsUpdate);
  return result;
}

int32_t LaunchExternalApplication(IPublicFunction&, JsonParameter& doc) {
  try {
    const std::string path = doc.GetString(JKEY_EXTERNAL_APPLICATION_PATH);
    if (path.empty()) {
      RaiseErrorDetail(ErrorCode::kLaunchFailed);
      return -1;
    }
    const int result =
        CVPI::PosixUtil().ShellOpen(path, doc.GetString(JKEY_EXTERNAL_APPLICATION_ARGUMENT));
    if (result != 0) RaiseErrorDetail(ErrorCode::kLaunchFailed);
    return result;
  } catch (...) {
    RaiseErrorDetail(ErrorCode::kLaunchFailed);
    return -1;
  }
}

std::unique_ptr<IPublicFunction> MakePrintSetting(const std::string& name,
                                                  CommandCallback callback) {
  return std::unique_ptr<IPublicFunction>(new (std::nothrow) PrintSetting(name, callback));
}

}  // namespace

bool LoadPrinterForJob(const std::string& folderIn, const std::string& queueName,
                       JobContext& context) {
  try {
    const CatalogUse use(CatalogUse::Mode::kWait);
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
    if (!ContainsPrinter(printers, queueName)) return false;
    const PrinterListEntry printer{"", queueName, FindInkSetID(printers, queueName)};
    if (!BindAndLoad(printer, folder, 2, context)) {
      WriteFailed(writes, "PrintPage");
      return false;
    }
    if (!QENResourceInfo::Instance().State().loaded ||
        QENResourceInfo::Instance().State().printerID != queueName) {
      if (!LoadQENResourceFile(queueName, folder, printer.inkSetID) &&
          WriteQENResourceFile(queueName, folder, printer.inkSetID))
        LoadQENResourceFile(queueName, folder, printer.inkSetID);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool ResolveForJob(const PrinterSettingRequest& request, ResolutionState& state,
                   JobContext& context) {
  try {
    const CatalogUse use(CatalogUse::Mode::kWait);
    state = MediaDatabase::Instance().Resolution();
    state.printerID =
        request.queueName.empty() ? MediaDatabase::Instance().MediaPrinterID() : request.queueName;
    if (!ResolveRequest(request, 2, state, context)) return false;
    DerivedInfo derived;
    if (!DeriveInformation(request, state, derived)) return false;
    MediaDatabase::Instance().PublishResolution(state);
    return true;
  } catch (...) {
    return false;
  }
}

void RegisterPrintSettingCommands() {
  RegisterFamilyFactory(CommandFamily::PrintSetting, &MakePrintSetting);
  RegisterCommandCallback("CreatePrintSettingList", &CreatePrintSettingList);
  RegisterCommandCallback("GetMediaParam", &GetMediaParam);
  RegisterCommandCallback("LaunchMediaInstaller", &LaunchMediaInstaller);
  RegisterCommandCallback("CheckMediaUpdate", &CheckMediaUpdate);
  RegisterCommandCallback("LaunchExternalApplication", &LaunchExternalApplication);
}
