/*
 * Converts an RGBA buffer into a PNG held in a string. EncodePng checks the size, creates the
 * libpng write and info structures, and hands them to Write, which streams each row through Append
 * into the string. Write holds the setjmp point, so a libpng error jumps back there and Write
 * returns false. EncodePng then destroys the structures and clears any partial output.
 */
#include "studio/server/PngEncoder.h"

#include <png.h>

#include <csetjmp>

namespace studio {
namespace {

// This is libpng's output callback: it appends each chunk to the std::string that png_set_write_fn
// registered as the io pointer.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// libpng reports errors by longjmp; everything that must be released lives
// outside the function that sets the jump point.
bool Write(png_structp png, png_infop info, const std::vector<uint8_t>& rgba, int32_t width,
           int32_t height, std::vector<uint8_t>& row, std::string& out) {
  // Execution comes back here with a nonzero value when libpng raises an error later in this
  // function.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Uses the fastest zlib level and one fixed row filter, trading file size for speed.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    // Each source row is width*4 bytes. Its alpha byte is skipped, not blended into the colour.
    const uint8_t* src = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4u;
    for (int32_t x = 0; x < width; ++x) {
      row[static_cast<size_t>(x) * 3] = src[x * 4];
      row[static_cast<size_t>(x) * 3 + 1] = src[x * 4 + 1];
      row[static_cast<size_t>(x) * 3 + 2] = src[x * 4 + 2];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool EncodePng(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, std::string& png) {
  png.clear();
  // The buffer must hold at least width*height*4 bytes. Any bytes beyond that are ignored.
  if (width < 1 || height < 1 || width > 32767 || height > 32767 ||
      rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) {
    return false;
  }
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (writer == nullptr) return false;
  png_infop info = png_create_info_struct(writer);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3u);
  const bool ok = info != nullptr && Write(writer, info, rgba, width, height, row, png);
  // The info structure is passed only when it was created, so a failed png_create_info_struct
  // still frees the writer.
  png_destroy_write_struct(&writer, info != nullptr ? &info : nullptr);
  if (!ok) png.clear();
  return ok;
}

}  // namespace studio
