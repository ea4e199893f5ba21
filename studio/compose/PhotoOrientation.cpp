/*
 * Reads the orientation tag from the first image directory with libexif, falling back to 1
 * (upright) for any file, entry or value it cannot use.
 */
#include "studio/compose/PhotoOrientation.h"

#include <libexif/exif-data.h>

#include <memory>

namespace studio {
namespace {

struct ExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

int ReadExifOrientation(const std::string& path) {
  // The deleter unrefs the EXIF data on every return path.
  const std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new_from_file(path.c_str()));
  if (!data) return 1;
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->data == nullptr || entry->size < 2) {
    return 1;
  }
  const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  // The short is decoded in the file's own byte order.
  return value >= 1 && value <= 8 ? value : 1;
}

}  // namespace studio
