/*
 * Converts between PrinterListEntry values and the JSON layout of the printer-list cache file, and
 * finds that file in a folder. Writing puts each entry into a document list and adds the default
 * index. Reading is all or nothing, so a list with one bad element yields no entries. The lookups
 * by printer ID scan the list in order and take the first match.
 */
#include "engine/catalog/PrinterListCache.h"

namespace {

bool EndsWithSeparator(const std::string& path) {
  // Either slash counts as a separator, so a folder ending in a backslash gets no extra '/'.
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

}  // namespace

std::string PrinterListCachePath(const std::string& folder) {
  std::string path = folder;
  // For example, folder data becomes data/ followed by the file name, while data/ is used as
  // given; an empty folder gives the name under '/'.
  if (!EndsWithSeparator(path)) path.push_back('/');
  path += PrinterListCacheKey::kFileName;
  return path;
}

JsonParameter PrinterListEntryToDocument(const PrinterListEntry& entry) {
  JsonParameter element;
  element.SetString(PrinterListCacheKey::kPrinterID, entry.printerID);
  element.SetString(PrinterListCacheKey::kDisplayName, entry.displayName);
  element.SetNumber(PrinterListCacheKey::kInkSetID, entry.inkSetID);
  return element;
}

bool PrinterListEntryFromDocument(const JsonParameter& element, PrinterListEntry& entry) {
  // Only an element that is not an object is refused; its members are not checked here.
  if (!element.IsObjectRoot()) return false;
  entry.printerID = element.GetString(PrinterListCacheKey::kPrinterID);
  entry.displayName = element.GetString(PrinterListCacheKey::kDisplayName);
  entry.inkSetID = element.GetInt(PrinterListCacheKey::kInkSetID);
  return true;
}

JsonParameter PrinterListToDocument(const std::vector<PrinterListEntry>& entries,
                                    int32_t defaultIndex) {
  std::vector<JsonParameter> elements;
  elements.reserve(entries.size());
  for (const PrinterListEntry& entry : entries)
    elements.push_back(PrinterListEntryToDocument(entry));
  JsonParameter cache;
  cache.SetDocumentList(PrinterListCacheKey::kPrinterList, elements);
  cache.SetNumber(PrinterListCacheKey::kDefaultPrinter, defaultIndex);
  return cache;
}

bool PrinterListFromDocument(const JsonParameter& cache, std::vector<PrinterListEntry>& entries,
                             int32_t& defaultIndex) {
  entries.clear();
  defaultIndex = 0;
  std::vector<JsonParameter> elements;
  // The key must hold an array, and GetDocumentList must also succeed in splitting it into
  // elements.
  if (!cache.IsArray(PrinterListCacheKey::kPrinterList) ||
      !cache.GetDocumentList(PrinterListCacheKey::kPrinterList, elements))
    return false;
  // Entries are gathered in a local vector and moved out only when every element reads, so on
  // failure the caller sees an empty list and index 0.
  std::vector<PrinterListEntry> read;
  read.reserve(elements.size());
  for (const JsonParameter& element : elements) {
    PrinterListEntry entry;
    if (!PrinterListEntryFromDocument(element, entry)) return false;
    read.push_back(std::move(entry));
  }
  entries = std::move(read);
  // Not range-checked here; ReadPrinterList does that.
  defaultIndex = cache.GetInt(PrinterListCacheKey::kDefaultPrinter);
  return true;
}

bool LoadPrinterListCacheFile(const std::string& folder, JsonParameter& cache) {
  JsonParameter loaded;
  // Any result other than 0 fails and leaves cache with its previous contents.
  if (loaded.LoadFile(PrinterListCachePath(folder)) != 0) return false;
  cache = std::move(loaded);
  return true;
}

int32_t FindInkSetID(const std::vector<PrinterListEntry>& entries, const std::string& printerID) {
  for (const PrinterListEntry& entry : entries) {
    if (entry.printerID == printerID) return entry.inkSetID;
  }
  // 0 for an unknown printer; ContainsPrinter tells that case apart from a stored ink set of 0.
  return 0;
}

bool ContainsPrinter(const std::vector<PrinterListEntry>& entries, const std::string& printerID) {
  for (const PrinterListEntry& entry : entries) {
    if (entry.printerID == printerID) return true;
  }
  return false;
}
