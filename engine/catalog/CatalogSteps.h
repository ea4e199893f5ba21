// Steps that make the catalogue ready for one printer, shared by the
// print-setting commands (CreatePrintSettingList, GetMediaParam) and the
// print job (PrintJobCatalog.h). Each reports failure as false; the caller
// holds the catalogue (CatalogUse.h) while it runs them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/PrinterListCache.h"
#include "engine/catalog/PrinterSettingRequest.h"

class JobContext;
struct ResolutionState;

// Any other failure of CreatePrintSettingList or GetMediaParam.
inline constexpr uint32_t kCatalogOtherFailure = 0x8000;

// True for a usable driver-data folder; an empty or relative one raises
// code 256 with a reason naming the command and false is returned.
bool CheckDataFolder(const std::string& folder, const char* command);

// True when watch saw a catalogue file fail to be stored; raises the
// disk-space code. Nothing was removed: the files stay as they were.
bool WriteFailed(const CatalogWriteWatch& watch, const char* command);

// Makes the printer list of folder loaded: rebuilt from the spooler when
// rebuild is set or no list is loaded yet, then read back from its cache.
bool EnsurePrinterList(const std::string& folder, bool rebuild, JobContext& context);

// Binds the catalogue accessor when needed and loads (or builds) the
// printer's media cache. Change kinds 0 and 1 start with a fresh driver
// binding; kind 0 also forces the cache to be read again.
bool BindAndLoad(const PrinterListEntry& printer, const std::string& folder, int32_t kind,
                 JobContext& context);

// Resolves request with change kind kind into state, with the base media
// in place of a user-defined media (whose identifier state keeps).
bool ResolveRequest(const PrinterSettingRequest& request, int32_t kind, ResolutionState& state,
                    JobContext& context);
