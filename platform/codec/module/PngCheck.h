// A full read of a PNG file's pixel data with libpng, including the
// compressed stream's checksum, for files the codec library would otherwise
// decode partly without saying so.
#pragma once

#include <string>

namespace platform {

// True when every row decodes and the image data ends intact. Warnings that
// lose no pixels (an unknown or damaged ancillary chunk) do not count.
bool PngPixelDataIntact(const std::string& path);

}  // namespace platform
