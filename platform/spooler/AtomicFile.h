// Replacing a file so that readers see the old or the new bytes, never a
// torn file: a temporary file in the same folder, flushed to disk, then
// renamed over the target. Used for spool jobs and every catalogue file.
//
// The temporary file is named ".tmp-<pid>-<start time>-XXXXXX"
// (platform/files/ProcessMark.h); each write first removes from its folder
// the temporary files of writers that no longer run, so a kill between
// creation and rename leaves nothing for long.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr char kAtomicTempPrefix[] = ".tmp-";

// False on any failure; then the old file is untouched and no temporary
// file is left. durable = false skips flushing to disk (the rename still
// makes the switch atomic for readers): for answers that need not survive
// a power loss.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, bool durable = true);

// Replaces an existing regular file the same way, keeping its permission
// bits (and, where the system allows, its owner): for files of the front
// end that the engine rewrites. False, the old file untouched, on failure.
bool ReplaceFileKeepingMode(const std::string& path, const std::string& bytes);

// Whether path is a regular file holding exactly bytes.
bool FileHasContent(const std::string& path, const std::string& bytes);

// Modification time in seconds since 1970; 0 when it cannot be examined.
uint64_t FileModificationTime(const std::string& path);
// Whether path is a regular file that can be opened for reading.
bool CanOpenFile(const std::string& path);

}  // namespace platform
