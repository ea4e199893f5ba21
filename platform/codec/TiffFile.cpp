/*
 * Wraps TIFFOpen, returning null for an empty path or mode without calling libtiff.
 */
#include "platform/codec/TiffFile.h"

#include <tiffio.h>

namespace platform {

TIFF* OpenTiffFile(const std::string& path, const std::string& mode) {
  if (path.empty() || mode.empty()) return nullptr;
  return TIFFOpen(path.c_str(), mode.c_str());
}

}  // namespace platform
