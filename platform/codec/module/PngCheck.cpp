#include "platform/codec/module/PngCheck.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files/OwnedFile.h"
#include "platform/message/LibraryLog.h"

namespace platform {
namespace {

void OnError(png_structp png, png_const_charp message) {
  LogLibraryMessage("png", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

void OnWarning(png_structp /*png*/, png_const_charp message) {
  LogLibraryMessage("png", message != nullptr ? message : "");
}

// Reads every row into one reused row buffer; false on any error. Kept apart
// from the caller so that nothing with a destructor lives across setjmp.
bool ReadAllRows(png_structp png, png_infop info, FILE* file, std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool PngPixelDataIntact(const std::string& path) {
  OwnedFile file = OpenOwnedFile(path, "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Ancillary chunks with a bad checksum only warn; the image data must be intact.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
  std::vector<png_byte> row;
  const bool ok = ReadAllRows(png, info, file.get(), row);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace platform
