// The EXIF orientation of a photograph file (tag 274 of its first image
// directory), read with libexif from a JPEG's EXIF block. The engine's
// decoders keep the stored orientation; the composer turns the photograph
// upright from this value.
#pragma once

#include <string>

namespace studio {

// 1..8; 1 when the file has no EXIF block, no orientation, an invalid one,
// or is not a JPEG.
int ReadExifOrientation(const std::string& path);

}  // namespace studio
