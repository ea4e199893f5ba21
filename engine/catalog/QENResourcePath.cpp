#include "engine/catalog/QENResourcePath.h"

#include <vector>

#include "engine/catalog/PrinterListCache.h"
#include "platform/spooler/FileNameEncoding.h"

namespace {

constexpr char kDriverDataFolder[] = "vexStrage";

// Text before the last backslash, else before the last slash; false when
// the path has neither.
bool ParentOf(const std::string& path, std::string& parent) {
  std::size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  if (cut == std::string::npos) return false;
  parent = path.substr(0, cut);
  return true;
}

}  // namespace

std::string QENResourceFileName(const std::string& printerID, int inkSetID) {
  // A long queue name is shortened with a hash, within the name limit.
  return platform::FitFileName("QEN_" + platform::EncodeFileNamePart(printerID),
                               "_IK_" + std::to_string(inkSetID) + ".json");
}

std::string QENResourceFilePathFor(const std::string& filePath, const std::string& printerID) {
  if (printerID.empty() || printerID.find_first_of("/\\") != std::string::npos) return {};
  std::string folder;
  std::string dataFolder;
  // The file's folder, then the folder that holds it (a trailing separator
  // of the first is dropped by the cut itself).
  if (!ParentOf(filePath, folder) || !ParentOf(folder, dataFolder)) return {};
  const std::string driverFolder = dataFolder + "/" + kDriverDataFolder + "/";

  JsonParameter cache;
  LoadPrinterListCacheFile(driverFolder, cache);  // unreadable reads as empty
  std::vector<PrinterListEntry> entries;
  int32_t defaultIndex = 0;
  if (!cache.IsArray(PrinterListCacheKey::kPrinterList)) return {};
  // An element that does not read leaves the printer unlisted (ink set 0).
  PrinterListFromDocument(cache, entries, defaultIndex);
  return driverFolder + QENResourceFileName(printerID, FindInkSetID(entries, printerID));
}
