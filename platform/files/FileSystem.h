// File and folder operations on UTF-8 paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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
// Replaces the content of an existing file by size bytes (never through a
// symbolic link); false on any failure, after which the file is empty. A
// full volume is noted (DiskFull.h).
bool OverwriteFile(const std::string& path, const void* data, uint64_t size);
// Removes a file (not a folder); false when it could not be removed.
bool RemoveFilePath(const std::string& path);
// fopen with the close-on-exec flag, so no started program inherits the stream.
std::FILE* OpenStream(const std::string& path, const std::string& mode);

// Reads a whole file of outside input with bounds: only a regular file (a
// FIFO, a device such as /dev/zero or a folder is refused without waiting
// for a writer), at most maxBytes, and, when cancelled is given, asked
// between chunks whether to stop.
enum class ReadStatus { kOk, kCannotOpen, kNotRegular, kTooLarge, kReadError, kCancelled };
ReadStatus ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes,
                           const std::function<bool()>& cancelled = {});
// Words for a status, for error reasons ("not a regular file", ...).
const char* DescribeReadStatus(ReadStatus status);

// A file of a folder, such as a cache file of the driver-data folder the
// front end names: folder + "/" + name, with no separator added when the
// folder already ends with one ('/' or '\\'); name alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

// The user's home folder: $HOME when set and non-empty, else the password
// database entry; empty when neither is known. No trailing '/'.
std::string HomeFolder();

}  // namespace platform
