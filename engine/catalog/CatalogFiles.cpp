/*
 * Names the per-printer cache files, sends each catalogue write through the platform's atomic
 * writer, and records failed writes with a per-thread stack of CatalogWriteWatch objects. Each
 * watch pushes itself in its constructor and pops itself in its destructor, handing its first
 * failure to the watch outside it. Watches on one thread must therefore be destroyed in reverse
 * order of creation.
 */
#include "engine/catalog/CatalogFiles.h"

#include "platform/files/FileSystem.h"
#include "platform/spooler/AtomicFile.h"
#include "platform/spooler/FileNameEncoding.h"

std::string MediaCacheFileName(const std::string& printerID, int32_t inkSetID) {
  // A long queue name is shortened with a hash, within the name limit.
  return platform::FitFileName("PRN_" + platform::EncodeFileNamePart(printerID),
                               "_IK_" + std::to_string(inkSetID) + ".json");
}

namespace {
// Thread-local, so a write that fails on another thread never marks this thread's watch.
thread_local CatalogWriteWatch* tInnermostWatch = nullptr;
}  // namespace

CatalogWriteWatch::CatalogWriteWatch() : outer_(tInnermostWatch) { tInnermostWatch = this; }

CatalogWriteWatch::~CatalogWriteWatch() {
  tInnermostWatch = outer_;
  // The outer watch keeps its own earlier failure. If the outer watch already holds a.json and the
  // inner one holds b.json, the outer keeps a.json.
  if (outer_ && outer_->failedPath_.empty()) outer_->failedPath_ = failedPath_;
}

void CatalogWriteWatch::NoteFailure(const std::string& path) {
  if (tInnermostWatch && tInnermostWatch->failedPath_.empty())
    tInnermostWatch->failedPath_ = path.empty() ? std::string("(no path)") : path;
}

bool IsUsableDataFolder(const std::string& folder) {
  // Only a leading '/' is checked, so "/" itself is accepted.
  return !folder.empty() && folder.front() == '/';
}

std::string CatalogLockPath(const std::string& folder) {
  return platform::JoinPath(folder, ".quillot-catalog.lock");
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (platform::WriteFileAtomically(path, bytes)) return true;
  CatalogWriteWatch::NoteFailure(path);
  return false;
}

bool SaveJsonAtomically(const JsonParameter& doc, const std::string& path, bool keepWhenUnchanged) {
  const std::string text = doc.Serialize();
  // An empty serialisation returns false before any file is touched, and it is not noted with the
  // watch.
  if (text.empty()) return false;
  // A file that already holds these bytes is left as it is.
  if (keepWhenUnchanged && platform::FileHasContent(path, text)) return true;
  return WriteFileAtomically(path, text);
}

bool SaveResultAtomically(const JsonParameter& doc, const std::string& path) {
  const std::string text = doc.Serialize();
  // The false argument gives the unflushed write. A failed write and an empty serialisation are
  // both noted with the watch here.
  if (!text.empty() && platform::WriteFileAtomically(path, text, false)) return true;
  CatalogWriteWatch::NoteFailure(path);
  return false;
}

uint64_t FileModificationTime(const std::string& path) {
  return platform::FileModificationTime(path);
}

bool CanOpenFile(const std::string& path) { return platform::CanOpenFile(path); }
