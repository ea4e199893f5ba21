// Start-up of the system codec library, shared by the image and the suffix
// list: initialised once, with the loaders it marks untrusted blocked and its
// messages routed to the library log (QUILLOT_LOG=1). Loaders of formats that
// are not photographs (tables, matrices, the library's own format) are never
// used for a photograph.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// False when the library cannot be initialised.
bool InitCodecLibrary();

// Sends what the library's error buffer holds to the library log, one line
// each, and empties the buffer. Called wherever a library call failed.
void LogCodecErrors();

// The nickname ("pngload") of the loader the library would use for a file,
// chosen by the file's contents; empty when none can load it.
std::string FindLoaderNickname(const std::string& path);

// Whether a loader (by its nickname, such as "pngload") may open photographs:
// not blocked, not untrusted, and not one of the non-photograph formats.
bool IsPhotographLoader(std::string_view nickname);

}  // namespace platform
