// Temporary folder and unique temporary files.
//
// An engine keeps its temporary files in a folder of its own inside the
// system temporary folder, "quillot-engine-<pid>-<start time>-XXXXXX"
// (ProcessMark.h), made on first use and removed with everything in it when
// the process exits. A process that was killed cannot remove its folder;
// the next engine that starts does (UseOwnTempFolder), and only the folders
// of processes that no longer run.
#pragma once

#include <string>

namespace platform {

// $TMPDIR when set and non-empty, else /tmp; always ends with '/'.
std::string SystemTempFolder();

// The folder for this process's temporary files, ending with '/': after
// UseOwnTempFolder() the process's own folder (made again if it has gone),
// else SystemTempFolder(). When the own folder cannot be made, the system
// folder stands in.
std::string TempFolder();

// From now on TempFolder() is a folder of this process's own. Also removes
// the own folders of engines that no longer run; returns how many.
int UseOwnTempFolder();
// The removal alone, in SystemTempFolder(); the number of folders removed.
int SweepAbandonedTempFolders();
// The prefix of the own folders' names.
inline constexpr char kOwnTempFolderPrefix[] = "quillot-engine-";

// Creates a new empty file with a unique name in folder (which must end with
// '/', as TempFolder() does) and returns its full path; empty on failure. The
// file is created, not only named, so no other process can take the name
// between the choice and its use. The caller owns the file.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix);

}  // namespace platform
