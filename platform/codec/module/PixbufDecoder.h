// BMP and ICO files, decoded with gdk-pixbuf's loaders for exactly those two
// formats (the codec library's only loader for them is one it marks unsafe
// for untrusted files, and it stays blocked). The format is recognised from
// the file's first bytes and its loader is then asked for by name, so no
// other gdk-pixbuf loader ever reads the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class PixbufFormat { kNone, kBmp, kIco };

// The format a file's first bytes announce; kNone for every other file.
PixbufFormat SniffPixbufFormat(const std::string& path);

// Suffix groups ({"bmp"}, {"ico"}) of the formats whose loader is installed.
std::vector<std::vector<std::string>> PixbufSuffixGroups();

// The image size the file's header states, read without decoding pixels.
// False (with the loader's message in the library log) when the header
// cannot be read.
bool ReadPixbufSize(const std::string& path, PixbufFormat format, int32_t& width, int32_t& height);

// Decodes the whole image to packed 8-bit RGBA rows with straight alpha
// (255 where the file has none). The decode stops before any pixel memory is
// taken unless the header states exactly width x height, the size the caller
// has accepted. False, with the loader's message logged, on any failure.
bool DecodePixbuf(const std::string& path, PixbufFormat format, int32_t width, int32_t height,
                  std::vector<uint8_t>& rgba);

}  // namespace platform
