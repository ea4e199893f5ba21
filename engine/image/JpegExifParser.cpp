/*
 * Fills a JSON document with pixel size, DPI and bit depth from a libjpeg decompressor, then with
 * EXIF and resolution values from the markers it saved. Each APP1 payload goes to the TIFF walker
 * and each APP13 payload to the 8BIM walker. Every read of the EXIF block goes through Read16 and
 * Read32, which check bounds with Inside and follow the block's byte order. A failed read quietly
 * ends the current entry, directory or block, not the parse.
 */
#include "engine/image/JpegExifParser.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/ExifValueFormat.h"

namespace {

// The marker codes libjpeg stores in saved markers: APP1 carries the EXIF block and APP13 the
// image resources.
constexpr int kApp1 = JPEG_APP0 + 1;
constexpr int kApp13 = JPEG_APP0 + 13;
constexpr size_t kExifHeaderLength = 6;       // "Exif\0\0"
constexpr size_t kResourceHeaderLength = 14;  // the block's signature text and its zero
constexpr uint16_t kResolutionInfoId = 0x03ED;
constexpr size_t kEntrySize = 12;

// TIFF field type LONG (integer tags are normally SHORT).
constexpr uint16_t kTypeLong = 4;

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// True when [offset, offset + size) lies inside a buffer of the given length.
bool Inside(size_t length, size_t offset, size_t size) {
  // The check never computes offset + size, so a huge size read from a file cannot wrap around:
  // length 10, offset 8, size 4 gives 4 <= 2, which is false.
  return offset <= length && size <= length - offset;
}

}  // namespace

bool JpegExifParser::Parse(jpeg_decompress_struct* cinfo, JsonParameter& doc) {
  if (cinfo == nullptr) return false;

  // These are written before the markers are walked, so an EXIF or resolution resource value found
  // later replaces them.
  doc.SetString(JKEY_EXIF_PIXEL_WIDTH, FormatExifInteger(cinfo->image_width));
  doc.SetString(JKEY_EXIF_PIXEL_HEIGHT, FormatExifInteger(cinfo->image_height));
  // libjpeg reports a density of 1 x 1 when the file has no JFIF marker.
  doc.SetString(JKEY_EXIF_DPI_WIDTH, FormatExifInteger(cinfo->X_density));
  doc.SetString(JKEY_EXIF_DPI_HEIGHT, FormatExifInteger(cinfo->Y_density));
  doc.SetString(JKEY_EXIF_BITS_PER_COLOR, FormatExifInteger(cinfo->data_precision));

  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->data == nullptr) continue;
    if (marker->marker == kApp1) {
      ParseExifPayload(marker->data, marker->data_length, doc);
    } else if (marker->marker == kApp13) {
      ParseImageResourcePayload(marker->data, marker->data_length, doc);
    }
  }
  return true;
}

void JpegExifParser::ParseExifPayload(const uint8_t* payload, size_t length, JsonParameter& doc) {
  if (payload == nullptr || length < kExifHeaderLength || std::memcmp(payload, "Exif", 4) != 0) {
    return;
  }
  Block block;
  block.data = payload + kExifHeaderLength;
  block.length = length - kExifHeaderLength;
  // The first eight bytes are the TIFF header: byte order, the value 42 and the IFD0 offset.
  if (block.length < 8) return;
  // "II" marks little-endian data and "MM" big-endian; every later field is read in this order.
  if (block.data[0] == 'I' && block.data[1] == 'I') {
    block.intel = true;
  } else if (block.data[0] == 'M' && block.data[1] == 'M') {
    block.intel = false;
  } else {
    return;
  }
  uint16_t magic = 0;
  uint32_t ifd0 = 0;
  if (!Read16(block, 2, magic) || magic != 42 || !Read32(block, 4, ifd0)) return;

  uint32_t exifOffset = 0;
  // IFD0 hands back the EXIF directory's offset instead of storing that tag as a value.
  ParseDirectory(block, ifd0, ExifDirectory::kImage, doc, &exifOffset);
  // Only these two directories are visited and neither is followed to a
  // next directory, so a block whose offsets point back at themselves
  // cannot make the walk loop.
  if (exifOffset != 0 && exifOffset != ifd0) {
    ParseDirectory(block, exifOffset, ExifDirectory::kExif, doc, nullptr);
  }
}

void JpegExifParser::ParseImageResourcePayload(const uint8_t* payload, size_t length,
                                               JsonParameter& doc) {
  if (payload == nullptr) return;
  size_t pos = kResourceHeaderLength;
  // Seven bytes cover the signature, the 16-bit id and the name's length byte; the walk stops at
  // the first block that lacks "8BIM".
  while (Inside(length, pos, 4 + 2 + 1) && std::memcmp(payload + pos, "8BIM", 4) == 0) {
    const uint16_t id = BigEndian16(payload + pos + 4);
    // The name: a length byte and that many bytes, padded to an even size.
    size_t nameField = 1 + static_cast<size_t>(payload[pos + 6]);
    // Example: a name of length 0 gives a field of 1, padded to 2; a length of 3 gives 4, which is
    // already even.
    nameField += nameField & 1;
    size_t sizePos = pos + 6 + nameField;
    if (!Inside(length, sizePos, 4)) return;
    const size_t dataSize = BigEndian32(payload + sizePos);
    const size_t dataPos = sizePos + 4;
    if (!Inside(length, dataPos, dataSize)) return;
    // Only the first resolution resource is used; the walk returns after it.
    if (id == kResolutionInfoId) {
      // Ten bytes make sure the second value, at offset 8, lies inside the resource.
      if (dataSize < 10) return;
      const uint8_t* data = payload + dataPos;
      doc.SetString(JKEY_EXIF_DPI_WIDTH, FormatExifInteger(BigEndian16(data)));
      doc.SetString(JKEY_EXIF_DPI_HEIGHT, FormatExifInteger(BigEndian16(data + 8)));
      return;
    }
    // The data is padded to an even length too, so a size of 5 moves the walk to dataPos + 6.
    pos = dataPos + dataSize + (dataSize & 1);
  }
}

bool JpegExifParser::Read16(const Block& block, size_t offset, uint16_t& value) const {
  if (!Inside(block.length, offset, 2)) return false;
  const uint8_t* p = block.data + offset;
  // Little-endian takes p[0] as the low byte: the bytes 01 02 give 0x0201, while big-endian gives
  // 0x0102.
  value = block.intel ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : BigEndian16(p);
  return true;
}

bool JpegExifParser::Read32(const Block& block, size_t offset, uint32_t& value) const {
  if (!Inside(block.length, offset, 4)) return false;
  const uint8_t* p = block.data + offset;
  value = block.intel ? (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24))
                      : BigEndian32(p);
  return true;
}

void JpegExifParser::ParseDirectory(const Block& block, uint32_t offset, ExifDirectory directory,
                                    JsonParameter& doc, uint32_t* exifOffset) {
  uint16_t count = 0;
  if (!Read16(block, offset, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    // Each entry is 12 bytes, following the 2-byte count.
    const size_t entry = static_cast<size_t>(offset) + 2 + i * kEntrySize;
    if (!Inside(block.length, entry, kEntrySize)) return;  // the rest lies outside too
    uint16_t tag = 0;
    Read16(block, entry, tag);
    // The pointer is stored only when the caller asks for it. The EXIF directory therefore never
    // yields a further offset.
    if (exifOffset != nullptr && tag == kExifTagExifIfdPointer) {
      Read32(block, entry + 8, *exifOffset);
      continue;
    }
    if (const ExifTagEntry* known = FindExifTag(tag, directory)) {
      ReadEntry(block, entry, *known, doc);
    }
  }
}

void JpegExifParser::ReadEntry(const Block& block, size_t entry, const ExifTagEntry& tag,
                               JsonParameter& doc) {
  uint16_t type = 0;
  uint32_t count = 0;
  // An entry holds tag (2), type (2), count (4) and a 4-byte field with the value itself or its
  // offset.
  Read16(block, entry + 2, type);
  Read32(block, entry + 4, count);
  const size_t valueField = entry + 8;

  switch (tag.kind) {
    case ExifValueKind::kInteger: {
      // SHORT values sit left-justified in the value field; a writer that
      // used LONG gets its whole 32-bit value read.
      uint32_t value = 0;
      if (type == kTypeLong) {
        Read32(block, valueField, value);
      } else {
        uint16_t shortValue = 0;
        Read16(block, valueField, shortValue);
        value = shortValue;
      }
      doc.SetString(tag.key, FormatExifInteger(value));
      break;
    }
    case ExifValueKind::kDecimal:
    case ExifValueKind::kSignedDecimal: {
      uint32_t offset = 0;
      uint32_t numerator = 0;
      uint32_t denominator = 0;
      // A rational is eight bytes at the offset in the value field: the numerator, then the
      // denominator.
      Read32(block, valueField, offset);
      if (!Read32(block, offset, numerator) ||
          !Read32(block, static_cast<size_t>(offset) + 4, denominator)) {
        return;
      }
      // A zero denominator carries no value (EXIF uses it for "unknown").
      if (denominator == 0) return;
      // The signed kind reads the numerator's bits as int32: 4294967295 over 2 gives -0.5, where
      // the unsigned kind gives 2147483647.5.
      const double value = tag.kind == ExifValueKind::kSignedDecimal
                               ? static_cast<double>(static_cast<int32_t>(numerator)) / denominator
                               : static_cast<double>(numerator) / denominator;
      doc.SetString(tag.key, FormatExifDecimal(value));
      break;
    }
    case ExifValueKind::kText: {
      size_t start = valueField;
      // Up to four bytes sit in the value field itself; five or more are found at the offset
      // stored there.
      if (count >= 5) {
        uint32_t offset = 0;
        Read32(block, valueField, offset);
        start = offset;
      }
      // A string of count bytes that runs past the block is dropped.
      if (!Inside(block.length, start, count)) return;
      const char* text = reinterpret_cast<const char*>(block.data + start);
      // The text stops at the first zero within count, so a stored "ABC\0" becomes "ABC"; with no
      // zero, all count bytes are kept.
      doc.SetString(tag.key, std::string(text, strnlen(text, count)));
      break;
    }
  }
}
