// The choice of loader by file extension. CreateImageLoader and
// ListSupportedExtensions (declared with the loader interface) are built on
// these pieces.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class LoaderKind { kTiff, kJpeg, kSystem };

// The text after the last "." of the path, lower-cased; none when the path
// has no "." at all.
std::optional<std::string> LoaderExtension(const std::string& path);

// The fixed extensions joined with the codec library's suffixes, one entry
// per suffix, sorted and de-duplicated.
// False when the codec library is unavailable.
bool BuildSystemExtensionList(std::vector<std::string>& list);

// The loader for a lower-cased extension against a system list: TIFF list,
// then JPEG list, then the system list (an entry matches when it or one of
// its comma-separated suffixes equals the extension). None when nothing
// matches.
std::optional<LoaderKind> ChooseLoaderKind(const std::string& extension,
                                           const std::vector<std::string>* systemList);
