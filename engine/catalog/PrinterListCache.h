// The printer-list cache file, PrinterListCache.json, in the driver-data
// folder: its member names, the in-memory entry, and the conversions between
// the two. Both the code that writes the cache and every reader go through
// this header, so the file's layout is stated once.
//
// File layout (one JSON object):
//   "PrinterList":    array of objects, the supported printers in spooler
//                     enumeration order, each
//                       "PrinterID"   queue name (UTF-8), the printer's identity
//                       "DisplayName" printer name read back from the queue
//                       "InkSetID"    ink-set number, 0 when unknown
//   "DefaultPrinter": index into PrinterList of the default printer, 0 when
//                     the default printer is not listed
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/JsonParameter.h"

namespace PrinterListCacheKey {
inline constexpr char kFileName[] = "PrinterListCache.json";
inline constexpr char kPrinterList[] = "PrinterList";
inline constexpr char kDefaultPrinter[] = "DefaultPrinter";
inline constexpr char kPrinterID[] = "PrinterID";
inline constexpr char kDisplayName[] = "DisplayName";
inline constexpr char kInkSetID[] = "InkSetID";
}  // namespace PrinterListCacheKey

struct PrinterListEntry {
  std::string displayName;
  std::string printerID;
  int32_t inkSetID = 0;
};

// The cache file's path in folder (the platform separator is added unless
// the folder already ends with one).
std::string PrinterListCachePath(const std::string& folder);

// One element of PrinterList and back. Reading is tolerant: missing members
// read as empty text and ink set 0. False only for an element that is not
// an object (null included).
JsonParameter PrinterListEntryToDocument(const PrinterListEntry& entry);
bool PrinterListEntryFromDocument(const JsonParameter& element, PrinterListEntry& entry);

// A whole cache document from the entries and the default index.
JsonParameter PrinterListToDocument(const std::vector<PrinterListEntry>& entries,
                                    int32_t defaultIndex);
// The entries and default index of a cache document. A missing PrinterList
// or an element that is not an object fails: entries empty, index 0.
bool PrinterListFromDocument(const JsonParameter& cache, std::vector<PrinterListEntry>& entries,
                             int32_t& defaultIndex);

// Parses the cache file of folder; false when it cannot be read or parsed.
bool LoadPrinterListCacheFile(const std::string& folder, JsonParameter& cache);

// The ink set of the first entry whose PrinterID equals printerID byte for
// byte; 0 when none does.
int32_t FindInkSetID(const std::vector<PrinterListEntry>& entries, const std::string& printerID);
bool ContainsPrinter(const std::vector<PrinterListEntry>& entries, const std::string& printerID);
