// File and folder operations on UTF-8 paths.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Whether anything (file, folder, ...) exists at path.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// Whether the file can be opened for reading.
bool IsReadableFile(const std::string& path);

// Creates one folder; its parent must exist. True when it was created or
// already exists as a folder.
bool MakeDirectory(const std::string& path);
// Creates the folder and each missing parent, stopping at the first failure
// other than an already existing folder.
bool MakeDirectories(const std::string& path);

// Creates a new empty file; fails when anything exists at path already
// (alreadyExists is then true).
bool CreateNewFile(const std::string& path, bool& alreadyExists);
// Creates the file or truncates it to length 0; false when that fails.
bool CreateOrTruncate(const std::string& path);
// Removes a file (not a folder); false when it could not be removed.
bool RemoveFilePath(const std::string& path);
// fopen with the close-on-exec flag, so no started program inherits the stream.
std::FILE* OpenStream(const std::string& path, const std::string& mode);

// A file of a folder, such as a cache file of the driver-data folder the
// front end names: folder + "/" + name, with no separator added when the
// folder already ends with one ('/' or '\\'); name alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

// The user's home folder: $HOME when set and non-empty, else the password
// database entry; empty when neither is known. No trailing '/'.
std::string HomeFolder();

}  // namespace platform
