// Feeds arbitrary bytes to the JPEG EXIF parser as an APP1 "Exif" payload
// and as an APP13 image-resource payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/JsonParameter.h"
#include "engine/image/JpegExifParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), data, data + size);
  JsonParameter doc;
  JpegExifParser parser;
  parser.ParseExifPayload(exif.data(), exif.size(), doc);
  // Exactly sized copies, so that any read past the end is caught.
  std::vector<uint8_t> raw(data, data + size);
  parser.ParseImageResourcePayload(raw.data(), raw.size(), doc);
  doc.Serialize();
  return 0;
}
