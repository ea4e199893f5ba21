// The per-printer media cache file PRN_<printer>_IK_<ink set>.json: when it
// is trusted, loading it into the MediaDatabase, building it by walking the
// driver through the catalogue's VEXAccessor, and extending it with a paper
// size the first walk skipped. Every write is atomic (CatalogFiles.h).
//
// File layout (all identifiers decimal strings, lengths 1/360 inch):
//   CacheVersion "202207280", DriverVersion, DefaultSettings {Media,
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

#include "engine/core/JsonParameter.h"

// Whether a cache document may be used: CacheVersion is the current format,
// DriverVersion equals the driver's version now, and the file is not older
// than the queue's CustomCFGTimeStamp (unsigned comparison).
bool CacheDocumentIsCurrent(const JsonParameter& cache, const std::string& driverVersion,
                            uint64_t fileTime, uint64_t customConfigStamp);

// The driver's version through the catalogue accessor ("0" when unreadable).
std::string CurrentDriverVersion();
// The queue's CustomCFGTimeStamp from the spooler; 0 when absent.
uint64_t CustomConfigStamp(const std::string& printerID);

// The loaded data are current for this printer; clears them when not.
bool IsMediaCacheValid(const std::string& printerID);

// Makes the MediaDatabase hold the printer's cache (see the command flow in
// PrintSettingCommands.h); false leaves it cleared.
bool LoadMediaCache(const std::string& printerID, const std::string& folder, int32_t inkSetID, bool force);

// Walks the driver (bound to the printer) and writes the file.
bool BuildMediaCache(const std::string& printerID, const std::string& folder);
// Extend the file with one paper size / one user-defined size (1/360 inch).
bool AddPaperSizeToCache(const std::string& printerID, const std::string& folder, int32_t inkSetID, int32_t sizeID);
bool AddCustomSizeToCache(const std::string& printerID, const std::string& folder, int32_t inkSetID, double width,
                          double height);
bool HasPageSize(int32_t sizeID);
bool HasCustomSize(double width, double height);

// All keys a cache file must hold.
bool CacheHasAllKeys(const JsonParameter& cache);
