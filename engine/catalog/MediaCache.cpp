/*
 * Loads, checks and initialises a printer's media cache in the shared MediaDatabase.
 * LoadMediaCache reads the file and accepts it only when its cache version, driver version and
 * custom configuration stamp match the current ones and every required member has the expected
 * type. It then stores the cache and publishes an initial resolution built from its
 * DefaultSettings. IsMediaCacheValid checks the loaded cache against the current driver and
 * spooler and clears it when it is stale, so a cache failing any check is not kept.
 */
#include "engine/catalog/MediaCache.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/ProgressRecord.h"
#include "platform/files/FileSystem.h"
#include "platform/spooler/Spooler.h"

namespace {

// Top-level members every cache must have; CacheHasAllKeys also checks the type of most of them.
constexpr const char* kRequiredKeys[] = {
    "CacheVersion", "DriverVersion",   "DefaultSettings",    "EnableOption",
    "MediaInfo",    "CustomPaperInfo", "RollPaperWidthInfo", "RelationDatabase",
    "PageSizeInfo", "PaperSourceInfo", "PageSizeList"};

// Any non-object, missing member or non-string value reads as empty.
std::string StringMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

ResolutionState InitialResolutionState(const JsonParameter& cache, const std::string& printerID) {
  static const nlohmann::json kNone;
  const nlohmann::json& root = cache.Root();
  // Without DefaultSettings, d is a null value and every lookup below reads as empty.
  const nlohmann::json& d =
      root.is_object() && root.contains("DefaultSettings") ? root["DefaultSettings"] : kNone;
  // Outside input: an identifier out of range reads as -1 ("none"), which
  // resolution then replaces by the first allowed value.
  auto id = [&](const char* key) {
    // Each default is stored as text and parsed as a number before the range check.
    return catalogunits::IdentifierOrNone(catalogunits::ParseNumber(StringMember(d, key)));
  };
  ResolutionState state;
  state.valid = true;
  state.printerID = printerID;
  // The base media starts as the default media.
  state.media = state.baseMedia = id("Media");
  state.paperSize = id("PaperSize");
  state.color = id("Ink");
  state.quality = id("Quality");
  state.overcoat = id("Overcoat");
  state.glossSmooth = id("GlossSmoothing");
  state.bottomSmooth = id("BottomSmoothing");
  state.appPriority = id("AppPriority");
  const int64_t source = id("PaperSource");
  // A missing FeedSource gives -1 without being parsed.
  const int64_t feed = StringMember(d, "FeedSource").empty() ? -1 : id("FeedSource");
  // Packs source times 65536 plus feed, so source 3 with feed 2 gives 196610; with no valid feed,
  // or no source, the plain source stays.
  state.packedSource = feed < 0 || feed > 65535 || source < 0 ? source : source * 65536 + feed;
  return state;
}

bool CacheHasAllKeys(const JsonParameter& cache) {
  const nlohmann::json& root = cache.Root();
  if (!root.is_object()) return false;
  for (const char* key : kRequiredKeys)
    if (!root.contains(key)) return false;
  // Presence alone is not enough: these eight members must have the container types the lookups
  // expect.
  return root["RelationDatabase"].is_array() && root["PageSizeInfo"].is_object() &&
         root["PaperSourceInfo"].is_object() && root["PageSizeList"].is_array() &&
         root["MediaInfo"].is_object() && root["DefaultSettings"].is_object() &&
         root["CustomPaperInfo"].is_object() && root["RollPaperWidthInfo"].is_object();
}

bool CacheDocumentIsCurrent(const JsonParameter& cache, const std::string& driverVersion,
                            int64_t customConfigStamp) {
  const std::string version = StringMember(cache.Root(), "CacheVersion");
  if (version.empty() || version != kMediaCacheVersion) return false;
  const std::string driver = StringMember(cache.Root(), "DriverVersion");
  if (driver.empty() || driver != driverVersion) return false;
  const std::string recorded = StringMember(cache.Root(), kCacheConfigStampKey);
  // A cache with no recorded stamp counts as stamp 0, so it matches a queue that has none.
  return (recorded.empty() ? std::string("0") : recorded) == std::to_string(customConfigStamp);
}

std::string CurrentDriverVersion() {
  VEXAccessor* accessor = CatalogVexAccessor();
  std::string version;
  // Without an accessor, or without a version string from the driver, the version is "0".
  if (!accessor || accessor->GetExtensionString(6, 1, version) != 0 || version.empty()) return "0";
  return version;
}

int64_t CustomConfigStamp(const std::string& printerID) {
  std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler();
  // No spooler, no queue or no stamp entry each give 0.
  if (!spooler) return 0;
  std::optional<platform::SpoolQueue> queue = spooler->FindQueue(printerID);
  if (!queue) return 0;
  const auto it = queue->data.find(platform::kCustomConfigTimeStamp);
  return it == queue->data.end() ? 0 : it->second;
}

bool IsMediaCacheValid(const std::string& printerID) {
  MediaDatabase& db = MediaDatabase::Instance();
  bool valid = false;
  // Only a loaded cache of the same printer is checked; in every other case the media is cleared.
  if (db.MediaLoaded() && db.MediaPrinterID() == printerID) {
    valid = CacheDocumentIsCurrent(*db.MediaCache(), CurrentDriverVersion(),
                                   CustomConfigStamp(printerID));
  }
  if (!valid) db.ClearMedia();
  return valid;
}

bool LoadMediaCache(const std::string& printerID, const std::string& folder, int32_t inkSetID,
                    bool force, JobContext& context) {
  MediaDatabase& db = MediaDatabase::Instance();
  // Whatever ends the load early, no half-loaded cache stays in the database.
  struct ClearUnlessLoaded {
    MediaDatabase& db;
    bool loaded = false;
    ~ClearUnlessLoaded() {
      if (!loaded) db.ClearMedia();
    }
  } outcome{db};
  try {
    const std::string path = platform::JoinPath(folder, MediaCacheFileName(printerID, inkSetID));
    // Unless forced, a cache already loaded from the same path is reused without being checked
    // again, as long as the file still opens.
    if (!force && db.MediaLoaded() && db.MediaCachePath() == path && CanOpenFile(path)) {
      outcome.loaded = true;
      return true;
    }
    // The old cache is cleared before reading, so a failed load leaves no cache behind.
    db.ClearMedia();
    if (!CanOpenFile(path)) return false;
    JsonParameter cache;
    if (cache.LoadFile(path) != 0 || !cache.IsObjectRoot()) return false;
    // Progress reaches 40 after parsing, 80 after the checks and 100 once the cache is stored.
    context.ReportPhase(ProgressPhase::kLoadMediaCache, 40);
    if (!CacheDocumentIsCurrent(cache, CurrentDriverVersion(), CustomConfigStamp(printerID)))
      return false;
    if (!CacheHasAllKeys(cache)) return false;
    context.ReportPhase(ProgressPhase::kLoadMediaCache, 80);
    db.SetMediaCache(cache, path, printerID);
    db.SetFolder(folder);
    // The state is published only after the cache and folder are set, so the initial resolution
    // belongs to the stored cache.
    db.PublishResolution(InitialResolutionState(cache, printerID));
    context.ReportPhase(ProgressPhase::kLoadMediaCache, 100);
    outcome.loaded = true;
    return true;
  } catch (const nlohmann::json::exception& e) {
    // The file is outside input: one whose members have other types than
    // this engine writes counts as out of date, to be built again.
    LogErrorReason(0, "media cache of " + printerID + " unusable: " + e.what());
    return false;
  }
}

bool HasPageSize(int32_t sizeID) {
  // Sizes are keyed by their identifier as decimal text, so 34 is looked up as "34".
  return MediaDatabase::Instance().HasPageSizeKey(std::to_string(sizeID));
}

bool HasCustomSize(double width, double height) {
  // A custom size is found under the key UserSizeKey builds from its width and height.
  return MediaDatabase::Instance().HasPageSizeKey(catalogunits::UserSizeKey(width, height));
}
