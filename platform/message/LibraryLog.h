// Messages of the libraries the engine uses (image codecs, colour engine,
// module loader). They are dropped unless QUILLOT_LOG=1 is set in the
// environment, in which case each goes to standard error as one line:
//   "quillot: <library>: <text>"
#pragma once

#include <string_view>

namespace platform {

// Whether QUILLOT_LOG=1 is set.
bool LibraryLogEnabled();

// Writes one library message when logging is enabled.
void LogLibraryMessage(std::string_view library, std::string_view text);

}  // namespace platform
