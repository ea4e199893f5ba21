// Builds the EXIF document of a TIFF file from the tags of its first
// directory. The EXIF sub-directory is not entered, so EXIF-only tags are
// reported only when they stand in the first directory.
#pragma once

#include <tiffio.h>

class JsonParameter;

class TiffExifParser {
 public:
  // False only when there is no handle.
  bool Parse(TIFF* tiff, JsonParameter& doc);
};
