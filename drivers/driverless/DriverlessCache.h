// The model descriptions of driverless printers, kept on disk so that a
// printer is asked for its full attribute set only when its configuration
// changed. One file per printer URI (named by a hash of the URI, so nothing
// the printer or the user sends becomes part of a path):
//   <folder>/<hash>.json  the model description, with the printer-uuid and
//                         printer-config-change-time it was made from
//   <folder>/<hash>.icc   the printer's ICC profile, when it publishes one
// A bind asks the printer only for its uuid and configuration time; a
// printer that does not answer is served from its last description. A
// description that cannot be made leaves the old files as they were.
#pragma once

#include <string>

namespace driverless {

// $XDG_CACHE_HOME/quillot/driverless, else ~/.cache/quillot/driverless.
std::string CacheFolder();

// Path of the current model description of the printer at uri, made or
// refreshed as needed; empty with a reason when there is none.
std::string ModelDescriptionFor(const std::string& uri, const std::string& folder,
                                std::string& reason);

// The largest ICC profile taken from a printer.
inline constexpr std::size_t kMaxProfileBytes = 8u << 20;

// Whether bytes are an RGB output-capable ICC profile whose header size
// matches.
bool IsRgbIccProfile(const std::string& bytes);

}  // namespace driverless
