// Temporary folder and unique temporary files.
#pragma once

#include <string>

namespace platform {

// $TMPDIR when set and non-empty, else /tmp; always ends with '/'.
std::string TempFolder();

// Creates a new empty file with a unique name in folder (which must end with
// '/', as TempFolder() does) and returns its full path; empty on failure. The
// file is created, not only named, so no other process can take the name
// between the choice and its use. The caller owns the file.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix);

}  // namespace platform
