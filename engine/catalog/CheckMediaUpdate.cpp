/*
 * Answers CheckMediaUpdate by reading the printer list cache and the printer's media cache from
 * disk into local documents. It compares the cache with the driver version read through a private
 * VEXAccessor, so the shared catalogue is neither loaded nor rebound. Any step that fails counts
 * as needing an update. The reply replaces the whole request document, so no input key is echoed
 * back.
 */
#include "engine/catalog/CheckMediaUpdate.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/MediaCache.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterListCache.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/JsonKeys.h"
#include "platform/files/FileSystem.h"

namespace {

using json = nlohmann::json;

// Whether the named printer's own media cache file is current; false when
// it is missing or unreadable. Leaves the loaded catalogue and its driver
// binding untouched.
bool PrinterFilesAreCurrent(const std::string& folder, const std::string& queue) {
  if (!IsUsableDataFolder(folder)) return false;
  JsonParameter listDoc;
  if (!LoadPrinterListCacheFile(folder, listDoc)) return false;
  std::vector<PrinterListEntry> printers;
  int32_t defaultIndex = 0;
  // The queue must be in the list read from disk; otherwise there is no ink set from which to name
  // its cache file.
  if (!PrinterListFromDocument(listDoc, printers, defaultIndex) ||
      !ContainsPrinter(printers, queue))
    return false;
  const std::string path =
      platform::JoinPath(folder, MediaCacheFileName(queue, FindInkSetID(printers, queue)));
  JsonParameter cache;
  if (!CanOpenFile(path) || cache.LoadFile(path) != 0) return false;
  // A local accessor, so the catalogue's own driver binding stays as it is.
  VEXAccessor probe;
  // Stays "0" when the probe cannot bind the queue or returns an empty string, and "0" is then the
  // version compared.
  std::string version = "0";
  if (probe.PrinterSpecifies(queue) == 0) {
    std::string v;
    if (probe.GetExtensionString(6, 1, v) == 0 && !v.empty()) version = v;
  }
  return CacheDocumentIsCurrent(cache, version, CustomConfigStamp(queue));
}

}  // namespace

int32_t CheckMediaUpdateCallback(IPublicFunction&, JsonParameter& doc) {
  bool needsUpdate = true;
  int32_t result = -1;
  // Without a catalogue in the process, nothing is read: needsUpdate stays true and the result is
  // -1.
  if (MediaDatabase::Exists()) {
    std::string folder = doc.GetString(JKEY_PRINTER_VEX_FOLDER);
    if (folder.empty()) folder = MediaDatabase::Instance().Folder();
    needsUpdate = !PrinterFilesAreCurrent(folder, doc.GetString(JKEY_PRINTER_QUEUE_NAME));
    result = 0;
  }
  doc.Root() = json::object();
  doc.SetBool(JKEY_MEDIA_NEEDS_UPDATE, needsUpdate);
  return result;
}
