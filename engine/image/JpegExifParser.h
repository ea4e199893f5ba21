// Builds the EXIF document of a JPEG file from its frame header and the APP
// markers libjpeg saved while reading the header: the EXIF block of APP1
// (IFD0 and the EXIF directory, either byte order) and the resolution
// resource of the APP13 image-resource block. Later markers overwrite earlier values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/image/ExifTagTable.h"

class JsonParameter;
struct jpeg_decompress_struct;

class JpegExifParser {
 public:
  // Fills doc from a decompressor whose header was read with every APP
  // marker saved. False only when there is no decompressor.
  bool Parse(jpeg_decompress_struct* cinfo, JsonParameter& doc);

  // The payload of one APP1 marker; ignored unless it starts with "Exif".
  void ParseExifPayload(const uint8_t* payload, size_t length, JsonParameter& doc);
  // The payload of one APP13 marker (8BIM image resources).
  void ParseImageResourcePayload(const uint8_t* payload, size_t length, JsonParameter& doc);

 private:
  // The TIFF structure of an EXIF block; offsets are relative to its start.
  struct Block {
    const uint8_t* data = nullptr;
    size_t length = 0;
    bool intel = true;
  };

  bool Read16(const Block& block, size_t offset, uint16_t& value) const;
  bool Read32(const Block& block, size_t offset, uint32_t& value) const;
  // Reads one directory at offset; returns the EXIF directory offset through
  // exifOffset when the directory holds one.
  void ParseDirectory(const Block& block, uint32_t offset, ExifDirectory directory,
                      JsonParameter& doc, uint32_t* exifOffset);
  void ReadEntry(const Block& block, size_t entryOffset, const ExifTagEntry& tag,
                 JsonParameter& doc);
};
