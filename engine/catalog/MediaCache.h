// The per-printer media cache file PRN_<printer>_IK_<ink set>.json: when it
// is trusted, loading it into the MediaDatabase, building it by walking the
// driver through the catalogue's VEXAccessor, and extending it with a paper
// size the first walk skipped. Every write is atomic (CatalogFiles.h); a
// build or an extension holds the folder's lock file and reads the file
// again under it, so engines sharing the folder lose none of each other's
// sizes. A driver without extension table names no media profiles: its media
// get the engine's standard sRGB profile. Every number read back is
// range-checked (CatalogUnits.h) before use.
//
// File layout (all identifiers decimal strings, lengths 1/360 inch):
//   CacheVersion "202207280", DriverVersion, CustomCFGTimeStamp (the queue's
//   stamp at build time, decimal), DefaultSettings {Media,
//   PaperSize, PaperSource, Ink, Quality, Overcoat, GlossSmoothing,
//   BottomSmoothing, AppPriority, FeedSource}, EnableOption [..],
//   MediaInfo {media: {ICCProfilePathInfo: [{"-1": {"-1": {ICCProfilePath,
//   ICCProfileDescription}}}]}}, CustomPaperInfo {Maximum, Minimum: {Width,
//   Height}}, RollPaperWidthInfo {Order: [..]}, RelationDatabase [media ->
//   sizes -> sources -> colours -> qualities], PageSizeInfo {size: {source:
//   {PageRect, PaperRect, PhysicalPaperRect, PrintSize}}}, PaperSourceInfo
//   {source: {Attribute, DisplayPaperSourceInfo {...}}}, PageSizeList [..].
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog/MediaDatabase.h"
#include "engine/core/JsonParameter.h"

class JobContext;

// Whether a cache document may be used: CacheVersion is the current format,
// DriverVersion equals the driver's version now, and the queue's
// CustomCFGTimeStamp equals the one the cache recorded when it was built
// (an absent record counts as 0). Stamps are compared for equality, not for
// order: a stamp in the future or before 1970 must not make every freshly
// built cache stale, and a clock set back must not keep an old one.
bool CacheDocumentIsCurrent(const JsonParameter& cache, const std::string& driverVersion,
                            int64_t customConfigStamp);

// The cache member that records the queue's CustomCFGTimeStamp at build time
// (a decimal string).
inline constexpr char kCacheConfigStampKey[] = "CustomCFGTimeStamp";

// The driver's version through the catalogue accessor ("0" when unreadable).
std::string CurrentDriverVersion();
// The queue's CustomCFGTimeStamp from the spooler; 0 when absent.
int64_t CustomConfigStamp(const std::string& printerID);

// The loaded data are current for this printer; clears them when not.
bool IsMediaCacheValid(const std::string& printerID);

// Makes the MediaDatabase hold the printer's cache (reached through BindAndLoad,
// CatalogSteps.h); false leaves it cleared.
// Progress goes to context (a job's own, or a quiet one for a synchronous
// command); the walk also stops when context is cancelled.
bool LoadMediaCache(const std::string& printerID, const std::string& folder, int32_t inkSetID,
                    bool force, JobContext& context);

// Walks the driver (bound to the printer) and writes the file.
bool BuildMediaCache(const std::string& printerID, const std::string& folder, JobContext& context);
// Extend the file with one paper size / one user-defined size (1/360 inch).
bool AddPaperSizeToCache(const std::string& printerID, const std::string& folder, int32_t inkSetID,
                         int32_t sizeID, JobContext& context);
bool AddCustomSizeToCache(const std::string& printerID, const std::string& folder, int32_t inkSetID,
                          double width, double height, JobContext& context);
bool HasPageSize(int32_t sizeID);
bool HasCustomSize(double width, double height);

// The resolution state right after a load: the cache's DefaultSettings,
// each identifier range-checked (-1 when out of range).
ResolutionState InitialResolutionState(const JsonParameter& cache, const std::string& printerID);

// All keys a cache file must hold.
bool CacheHasAllKeys(const JsonParameter& cache);
