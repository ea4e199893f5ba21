/*
 * Builds, loads and edits the printer list. BuildPrinterList walks the spooler's queues, keeps the
 * supported ones and writes the cache file. LoadPrinterListCache parses that file into the
 * MediaDatabase and remembers its folder, and ReadPrinterList turns the loaded document back into
 * entries. RemovePrinterFromCache edits the file directly under the catalogue folder's lock and
 * keeps the default index inside the shortened list.
 */
#include "engine/catalog/PrinterList.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/ProgressRecord.h"
#include "platform/files/FileLock.h"
#include "platform/spooler/Spooler.h"
#include "settingslink/VexInkSet.h"

bool IsSupportedQueue(const std::string& queueName) {
  VEXAccessor* accessor = CatalogVexAccessor();
  // The printer type record is read only after PrinterSpecifies returns 0 for this queue.
  if (!accessor || accessor->PrinterSpecifies(queueName) != 0) return false;
  const VEX_PRINTERTYPEW* type = accessor->PrinterType();
  return type->printerClass == 3 && type->supported != 0;
}

int32_t ReadInkSetNumber(platform::Spooler& spooler, const std::string& queueName) {
  std::optional<platform::SpoolQueue> queue = spooler.FindQueue(queueName);
  // An unknown queue gives 0.
  if (!queue) return 0;
  return VexReadInkSet(queue->printerName, queue->port);
}

bool BuildPrinterList(const std::string& folder, platform::Spooler& spooler, JobContext& context) {
  std::vector<platform::SpoolQueue> queues;
  if (!spooler.EnumerateQueues(queues) || queues.empty()) return false;
  const std::string defaultName = spooler.DefaultQueueName().value_or("");
  std::vector<PrinterListEntry> entries;
  int32_t defaultIndex = 0;
  bool defaultFound = false;
  for (std::size_t i = 0; i < queues.size(); ++i) {
    if (context.IsCancelled()) return false;
    // Progress runs from 0 to just below 100 over the queues; for example, 2 of 4 queues done
    // reports 50. The value 100 is reported only after the file is written.
    context.ReportPhase(ProgressPhase::kEnumeratePrinters, 100.0 * i / queues.size());
    const platform::SpoolQueue& q = queues[i];
    // An unsupported queue is skipped before the default check, so the default index counts
    // supported queues only. An unsupported default queue leaves the index at 0.
    if (!IsSupportedQueue(q.name)) continue;
    PrinterListEntry entry;
    entry.printerID = q.name;
    entry.displayName = q.printerName;
    if (!defaultFound && !defaultName.empty() && q.name == defaultName) {
      defaultIndex = static_cast<int32_t>(entries.size());
      defaultFound = true;
    }
    // Read from the queue's printer name and port.
    entry.inkSetID = VexReadInkSet(q.printerName, q.port);
    entries.push_back(std::move(entry));
  }
  const JsonParameter doc = PrinterListToDocument(entries, defaultIndex);
  // An unchanged list is left as it is (a full folder must not lose it).
  if (!SaveJsonAtomically(doc, PrinterListCachePath(folder), true)) return false;
  context.ReportPhase(ProgressPhase::kEnumeratePrinters, 100);
  return true;
}

bool LoadPrinterListCache(const std::string& folder) {
  JsonParameter cache;
  if (!LoadPrinterListCacheFile(folder, cache)) return false;
  MediaDatabase::Instance().SetPrinterListCache(cache);
  MediaDatabase::Instance().SetFolder(folder);
  return true;
}

bool ReadPrinterList(std::vector<PrinterListEntry>& entries, int32_t& defaultIndex) {
  // Works on a copy taken under the database lock, so the lock is not held while parsing.
  const JsonParameter cache = MediaDatabase::Instance().PrinterListCache();
  if (!PrinterListFromDocument(cache, entries, defaultIndex)) return false;
  // For example, a stored default of 5 with 3 entries, or any negative default, reads as 0.
  if (defaultIndex < 0 || static_cast<std::size_t>(defaultIndex) >= entries.size())
    defaultIndex = 0;
  return true;
}

// Example: with default 3 in a list of 5, removing 1 gives 2, removing 3 gives 0 and removing 4
// leaves 3. The result is then kept inside the count - 1 remaining entries, so a one-entry list
// gives 0.
int32_t DefaultIndexAfterRemoval(int32_t oldDefault, int32_t removed, int32_t count) {
  int32_t result = oldDefault;
  if (removed == oldDefault)
    result = 0;
  else if (removed < oldDefault)
    result = oldDefault - 1;
  const int32_t remaining = count - 1;
  if (result < 0 || result >= remaining) result = 0;
  return result;
}

bool RemovePrinterFromCache(const std::string& folder, int32_t index) {
  try {
    // The file is rewritten from what is read, under the folder's lock: a
    // torn file that the tolerant reader would take for a shorter list is
    // refused instead.
    const platform::FileLock lock(CatalogLockPath(folder));
    if (!lock.Held()) {
      CatalogWriteWatch::NoteFailure(CatalogLockPath(folder));
      return false;
    }
    // A file that is missing, empty or not complete JSON returns false here, with nothing changed.
    std::ifstream in(PrinterListCachePath(folder), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || !nlohmann::json::accept(text.str())) return false;
    JsonParameter cache;
    // The file is loaded again through the usual loader while the lock is still held, to get a
    // document that can be edited.
    if (!LoadPrinterListCacheFile(folder, cache)) return false;
    nlohmann::json& root = cache.Root();
    if (!root.is_object()) return false;
    auto list = root.find(PrinterListCacheKey::kPrinterList);
    if (list == root.end() || !list->is_array()) return false;
    const int32_t count = static_cast<int32_t>(list->size());
    // An out-of-range index returns true without touching the file.
    if (index < 0 || index >= count) return true;  // nothing to remove
    int32_t oldDefault = 0;
    // A default that is missing or not a number counts as 0.
    if (auto d = root.find(PrinterListCacheKey::kDefaultPrinter); d != root.end() && d->is_number())
      oldDefault = cache.GetInt(PrinterListCacheKey::kDefaultPrinter);
    list->erase(list->begin() + index);
    root[PrinterListCacheKey::kDefaultPrinter] = DefaultIndexAfterRemoval(oldDefault, index, count);
    // Written before the lock is released at the end of the scope, so another writer that takes
    // the same lock cannot interleave.
    return SaveJsonAtomically(cache, PrinterListCachePath(folder));
  } catch (const nlohmann::json::exception& e) {
    // The list file is outside input: one whose members have other types
    // than this engine writes is left as it is.
    LogErrorReason(0, "printer list in " + folder + " not changed: " + e.what());
    return false;
  }
}
