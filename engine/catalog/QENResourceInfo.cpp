/*
 * Keeps the process-wide state of the loaded enhancement resource description, and writes and
 * reads its JSON file. The state lives in a file-scope variable behind one mutex, so each accessor
 * of the member-less singleton copies it whole under the lock. WriteQENResourceFile builds the
 * file from the catalogue accessor, and the save is atomic. LoadQENResourceFile clears the state,
 * parses the file and then publishes a fresh state with a single Set call.
 */
#include "engine/catalog/QENResourceInfo.h"

#include <mutex>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/QENResourcePath.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/JsonParameter.h"
#include "platform/files/FileSystem.h"

namespace {
// One lock guards gState for every accessor, so State, Set, Clear and VersionNumber never see each
// other's partial writes.
std::mutex gLock;
QENResourceState gState;
}  // namespace

QENResourceInfo& QENResourceInfo::Instance() {
  static QENResourceInfo instance;
  return instance;
}

QENResourceState QENResourceInfo::State() const {
  std::lock_guard<std::mutex> g(gLock);
  return gState;
}

void QENResourceInfo::Set(const QENResourceState& state) {
  std::lock_guard<std::mutex> g(gLock);
  gState = state;
}

void QENResourceInfo::Clear() {
  std::lock_guard<std::mutex> g(gLock);
  gState = QENResourceState();
}

double QENResourceInfo::VersionNumber() const {
  std::lock_guard<std::mutex> g(gLock);
  return gState.loaded ? catalogunits::ParseNumber(gState.version) : 0;
}

bool WriteQENResourceFile(const std::string& printerID, const std::string& folder,
                          int32_t inkSetID) {
  VEXAccessor* acc = CatalogVexAccessor();
  if (!acc) return false;
  JsonParameter doc;
  doc.SetString("Version", std::to_string(acc->PrinterType()->version));
  std::string resource;
  // A non-zero status or empty text leaves ResourcePath out of the file; readers treat it as
  // optional.
  if (acc->GetExtensionString(1, 2, resource) == 0 && !resource.empty())
    doc.SetString("ResourcePath", resource);
  return SaveJsonAtomically(
      doc, platform::JoinPath(folder, QENResourceFileName(printerID, inkSetID)), true);
}

bool LoadQENResourceFile(const std::string& printerID, const std::string& folder,
                         int32_t inkSetID) {
  QENResourceInfo& info = QENResourceInfo::Instance();
  // Cleared first, so that a load that fails in any way leaves no stale
  // resource of another printer behind.
  info.Clear();
  const std::string path = platform::JoinPath(folder, QENResourceFileName(printerID, inkSetID));
  JsonParameter doc;
  // The file must open, parse and hold Version as a string; ResourcePath may be absent, and then
  // resourcePath stays empty.
  if (!CanOpenFile(path) || doc.LoadFile(path) != 0 || !doc.IsString("Version")) return false;
  QENResourceState state;
  state.loaded = true;
  state.printerID = printerID;
  state.path = path;
  state.version = doc.GetString("Version");
  if (doc.IsString("ResourcePath")) state.resourcePath = doc.GetString("ResourcePath");
  // The whole state is published at once, so a reader never sees a loaded flag without its path
  // and version.
  info.Set(state);
  return true;
}
