// Files of the driver-data folder: names of the per-printer files and the
// one way every catalogue file is written (a temporary file in the same
// folder, flushed and renamed over the old one, so a reader never sees a
// torn file that the tolerant parser could take for a shorter valid one).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/JsonParameter.h"

// The media cache format version written and accepted.
inline constexpr char kMediaCacheVersion[] = "202207280";

// "PRN_" / "QEN_" + encoded PrinterID + "_IK_" + ink set + ".json". The
// PrinterID is encoded for use in a file name (see
// platform/spooler/FileNameEncoding.h); ordinary names stay as they are.
std::string MediaCacheFileName(const std::string& printerID, int32_t inkSetID);

// Serialises doc and replaces path atomically; false (and the old file
// untouched, no temporary left) on any failure. keepWhenUnchanged leaves a
// file that already holds the same bytes alone (never for media caches,
// whose modification time is part of their validity).
bool SaveJsonAtomically(const JsonParameter& doc, const std::string& path,
                        bool keepWhenUnchanged = false);
// A command's answer file: replaced atomically, not flushed to disk.
bool SaveResultAtomically(const JsonParameter& doc, const std::string& path);
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// Whether folder may serve as the driver-data folder: an absolute path. An
// empty or relative folder would put the catalogue files wherever the
// engine happens to run.
bool IsUsableDataFolder(const std::string& folder);

// The lock file of a driver-data folder: whoever rewrites one of its shared
// files from what it read holds the lock (platform/files/FileLock.h) and
// re-reads the file under it.
std::string CatalogLockPath(const std::string& folder);

// Notes the catalogue writes that fail on the calling thread while it lives
// (watches nest; the innermost sees them), so that a command can tell "the
// driver could not be walked" from "the catalogue could not be stored" (a
// full or read-only driver-data folder), where nothing may be removed.
class CatalogWriteWatch {
 public:
  CatalogWriteWatch();
  ~CatalogWriteWatch();
  CatalogWriteWatch(const CatalogWriteWatch&) = delete;
  CatalogWriteWatch& operator=(const CatalogWriteWatch&) = delete;

  bool Failed() const { return !failedPath_.empty(); }
  // The first file that could not be written.
  const std::string& FailedPath() const { return failedPath_; }
  // Records a failed write with the innermost watch of this thread, if any.
  static void NoteFailure(const std::string& path);

 private:
  CatalogWriteWatch* outer_;
  std::string failedPath_;
};

// Modification time in seconds since 1970; 0 when the file cannot be examined.
uint64_t FileModificationTime(const std::string& path);
bool CanOpenFile(const std::string& path);
