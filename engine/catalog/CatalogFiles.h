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
bool SaveJsonAtomically(const JsonParameter& doc, const std::string& path, bool keepWhenUnchanged = false);
// A command's answer file: replaced atomically, not flushed to disk.
bool SaveResultAtomically(const JsonParameter& doc, const std::string& path);
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// Modification time in seconds since 1970; 0 when the file cannot be examined.
uint64_t FileModificationTime(const std::string& path);
bool CanOpenFile(const std::string& path);
