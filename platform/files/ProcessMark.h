// Names that say which process wrote them, so that what a killed process
// left behind can be told apart from the work of a live one.
//
// A mark is "<pid>-<start time>", the start time being the process's start
// in clock ticks after boot (/proc/<pid>/stat, field 22): a pid that the
// kernel hands to a new process later does not make the old files look
// alive. A marked name is prefix + mark + "-" + six unique characters.
//
// Only files whose writer is gone are ever removed; when /proc cannot tell,
// a writer counts as alive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ProcessMark {
  int64_t pid = 0;
  uint64_t startTicks = 0;
};

// The calling process's mark; none when /proc cannot tell its start time.
std::optional<ProcessMark> OwnProcessMark();
// The mark of another running process; none when it does not run.
std::optional<ProcessMark> ProcessMarkOf(int64_t pid);
// "<pid>-<start time>".
std::string FormatMark(const ProcessMark& mark);
// Whether the process of a mark still runs. A zombie (killed, not yet
// reaped) no longer does; an unreadable /proc answers true.
bool MarkIsAlive(const ProcessMark& mark);

// The mark inside a name made by CreateMarkedFile or MakeMarkedFolder with
// this prefix; none for any other name.
std::optional<ProcessMark> ParseMarkedName(std::string_view name, std::string_view prefix);

// Creates a new empty file folder + prefix + mark + "-XXXXXX" (mode 0600,
// folder ends with '/' or is empty for the current folder) and returns its
// path; empty on failure (errno as left by the system, also noted by
// NoteFileError).
std::string CreateMarkedFile(const std::string& folder, const std::string& prefix);
// The same, keeping the file open: a read-write, close-on-exec descriptor
// (-1 on failure) and the path in path.
int OpenMarkedFile(const std::string& folder, const std::string& prefix, std::string& path);
// The same for a folder (mode 0700); its path without a trailing '/'.
std::string MakeMarkedFolder(const std::string& folder, const std::string& prefix);

// Removes from folder every regular file named by CreateMarkedFile with this
// prefix whose writer no longer runs; the number removed.
int SweepAbandonedFiles(const std::string& folder, std::string_view prefix);
// Removes from folder, with everything inside, every folder named by
// MakeMarkedFolder with this prefix, owned by this user, whose maker no
// longer runs; the number removed.
int SweepAbandonedFolders(const std::string& folder, std::string_view prefix);

}  // namespace platform
