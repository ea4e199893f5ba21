/*
 * Reads the image size tags and each tag in ExifTagTable from the current libtiff directory, and
 * writes the ones present into a JSON document as strings. ReadTag handles both storage forms
 * libtiff uses: counted arrays and plain scalars. FirstNumber turns the raw bytes into a double
 * according to the tag's set size and type. WriteValue formats the result by the kind the table
 * expects. Tags that are missing, unreadable or of the wrong kind are skipped.
 */
#include "engine/image/TiffExifParser.h"

#include <cstring>
#include <string>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/ExifTagTable.h"
#include "engine/image/ExifValueFormat.h"

namespace {

// The first value of a tag, whatever the storage libtiff chose for it. Tags
// libtiff knows come back as scalars; tags it does not know (EXIF tags in
// the first directory) come back as counted arrays of their file type.
struct TagValue {
  bool isText = false;
  std::string text;
  double number = 0;
};

bool IsFloating(TIFFDataType type) {
  return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
         type == TIFF_DOUBLE;
}

bool IsSigned(TIFFDataType type) {
  return type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
}

// Reads element 0 of an array (or the scalar) at p with the given storage size.
bool FirstNumber(const void* p, int size, TIFFDataType type, double& value) {
  if (IsFloating(type)) {
    // Floating values stored as 4 bytes are floats, and those stored as 8 are doubles. Any other
    // size is refused.
    if (size == 4) {
      float f;
      std::memcpy(&f, p, 4);
      value = f;
      return true;
    }
    if (size == 8) {
      double d;
      std::memcpy(&d, p, 8);
      value = d;
      return true;
    }
    return false;
  }
  const bool isSigned = IsSigned(type);
  switch (size) {
    case 1: {
      uint8_t v;
      std::memcpy(&v, p, 1);
      // Signed types reinterpret the same bytes: an SSHORT stored as 0xFFFF reads as -1, not
      // 65535.
      value = isSigned ? static_cast<int8_t>(v) : v;
      return true;
    }
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      value = isSigned ? static_cast<int16_t>(v) : v;
      return true;
    }
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      value = isSigned ? static_cast<int32_t>(v) : v;
      return true;
    }
    case 8: {
      uint64_t v;
      std::memcpy(&v, p, 8);
      value = isSigned ? static_cast<double>(static_cast<int64_t>(v)) : static_cast<double>(v);
      return true;
    }
    default: return false;
  }
}

bool ReadTag(TIFF* tiff, uint32_t tag, TagValue& out) {
  const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
  if (field == nullptr) return false;
  const TIFFDataType type = TIFFFieldDataType(field);
  const int size = TIFFFieldSetGetSize(field);

  if (TIFFFieldPassCount(field)) {
    void* data = nullptr;
    uint32_t count = 0;
    // libtiff passes the count as uint32 for TIFF_VARIABLE2 fields and as uint16 otherwise.
    // Passing the wrong width would misread the argument list.
    if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
      if (!TIFFGetField(tiff, tag, &count, &data)) return false;
    } else {
      uint16_t count16 = 0;
      if (!TIFFGetField(tiff, tag, &count16, &data)) return false;
      count = count16;
    }
    if (data == nullptr || count == 0) return false;
    if (type == TIFF_ASCII) {
      const char* text = static_cast<const char*>(data);
      out.isText = true;
      // strnlen stops at the count, so text with no terminator still ends inside the data.
      out.text.assign(text, strnlen(text, count));
      return true;
    }
    return FirstNumber(data, size, type, out.number);
  }

  if (type == TIFF_ASCII) {
    char* text = nullptr;
    if (!TIFFGetField(tiff, tag, &text) || text == nullptr) return false;
    out.isText = true;
    out.text = text;
    return true;
  }
  // Only single values are read as scalars; fixed-size arrays come back as
  // pointers and are not among the reported tags.
  if (TIFFFieldReadCount(field) != 1) return false;
  // The scalar is read into an aligned 8-byte buffer, the largest set size FirstNumber reads.
  alignas(8) unsigned char scalar[8] = {};
  if (!TIFFGetField(tiff, tag, scalar)) return false;
  return FirstNumber(scalar, size, type, out.number);
}

void WriteValue(JsonParameter& doc, const char* key, ExifValueKind kind, const TagValue& value) {
  // A tag read as the wrong kind is skipped: text for a number, or a number for text.
  if (kind == ExifValueKind::kText) {
    if (value.isText) doc.SetString(key, value.text);
    return;
  }
  if (value.isText) return;
  if (kind == ExifValueKind::kInteger) {
    // The cast to int64_t truncates toward zero, so 2.9 is written as 2.
    doc.SetString(key, FormatExifInteger(static_cast<int64_t>(value.number)));
  } else {
    doc.SetString(key, FormatExifDecimal(value.number));
  }
}

}  // namespace

bool TiffExifParser::Parse(TIFF* tiff, JsonParameter& doc) {
  if (tiff == nullptr) return false;
  TagValue value;
  if (ReadTag(tiff, kExifTagImageWidth, value)) {
    WriteValue(doc, JKEY_EXIF_PIXEL_WIDTH, ExifValueKind::kInteger, value);
  }
  // value is reset before each read because ReadTag only ever sets isText to true. Without the
  // reset, a text tag would mark the next, numeric tag as text.
  value = TagValue();
  if (ReadTag(tiff, kExifTagImageLength, value)) {
    WriteValue(doc, JKEY_EXIF_PIXEL_HEIGHT, ExifValueKind::kInteger, value);
  }
  for (const ExifTagEntry& entry : ExifTagTable()) {
    value = TagValue();
    if (ReadTag(tiff, entry.tag, value)) WriteValue(doc, entry.key, entry.kind, value);
  }
  // Returns true whenever the handle is present, even if no tag was found.
  return true;
}
