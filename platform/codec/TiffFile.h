// Opening TIFF files through libtiff by UTF-8 path.
#pragma once

#include <string>

// libtiff's handle type, declared as libtiff declares it.
typedef struct tiff TIFF;

namespace platform {

// TIFFOpen with the given mode ("r", "w", ...); none on failure.
TIFF* OpenTiffFile(const std::string& path, const std::string& mode);

}  // namespace platform
