// The supported printers: built from the spooler's queues, kept in
// PrinterListCache.json of the driver-data folder (layout in
// PrinterListCache.h) and loaded into the MediaDatabase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog/PrinterListCache.h"

namespace platform {
class Spooler;
}
class JobContext;

// Enumerates the spooler's queues, keeps those the driver bridge supports
// and writes the cache file atomically. False when the enumeration fails
// (queues.json unreadable, no scheduler) or finds no queue, or the write
// fails; the existing cache file then stays as it was. Reports progress
// phase 2 to context and stops (false) when it is cancelled.
bool BuildPrinterList(const std::string& folder, platform::Spooler& spooler, JobContext& context);

// Parses the cache file of folder into the MediaDatabase (sets its loaded flag).
bool LoadPrinterListCache(const std::string& folder);

// The entries of the loaded cache and its default index, range-checked: an
// index outside the list reads as 0. False (entries empty, index 0) when
// PrinterList is missing or holds an element that is not an object.
bool ReadPrinterList(std::vector<PrinterListEntry>& entries, int32_t& defaultIndex);

// Rewrites the cache file without the element at index; an index outside
// the list changes nothing (true). The default index follows the removal
// and stays inside the list.
bool RemovePrinterFromCache(const std::string& folder, int32_t index);

// The default index after removing index from a list of size count.
int32_t DefaultIndexAfterRemoval(int32_t oldDefault, int32_t removed, int32_t count);

// Whether the driver bridge supports a queue: the catalogue accessor binds
// it and the printer type record has class 3 and a non-zero support flag.
bool IsSupportedQueue(const std::string& queueName);

// Ink-set number of a queue from the driver module; 0 when unreadable.
int32_t ReadInkSetNumber(platform::Spooler& spooler, const std::string& queueName);
