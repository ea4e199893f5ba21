// Path-string helpers on UTF-8 text. Both '\' and '/' count as separators:
// a backslash is preferred where a path has both kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CVPI {

// Text after the last backslash, else after the last slash, else the whole path.
std::string FileNameOf(const std::string& path);
// Text up to and including the last backslash, else the last slash, else the whole path.
std::string DirectoryOf(const std::string& path);
// From the last "." (included) to the end; empty without ".".
std::string ExtensionOf(const std::string& path);
// The path without its text from the last "." on, followed by newExtension
// (which carries its own "."); without "." the extension is appended.
std::string ReplaceExtension(const std::string& newExtension, const std::string& path);
// Whether the file can be opened for reading.
bool FileExists(const std::string& path);
// The text with every character of set removed.
std::string RemoveChars(const std::string& text, const std::string& set);
// Appends every non-empty line of text (split at line feeds) to lines; true.
bool SplitLines(const std::string& text, std::vector<std::string>& lines);

// Free bytes for the caller on the volume of folder, less a reserve of 1 GiB
// when more than that is free. False when the volume cannot be queried.
bool GetFreeDiskSpace(const std::string& folder, uint64_t& bytes);
// The reserve rule alone.
uint64_t ApplyDiskReserve(uint64_t availableBytes);

}  // namespace CVPI
