// The EXIF tags the engine reports, with the document key each one fills and
// how its value is read. Shared by the JPEG and TIFF EXIF parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

enum class ExifValueKind {
  kInteger,        // SHORT (first value)
  kDecimal,        // unsigned RATIONAL
  kSignedDecimal,  // RATIONAL with a signed numerator
  kText,           // ASCII
};

// Which directory of an EXIF block holds the tag.
enum class ExifDirectory {
  kImage,  // IFD0
  kExif,   // the EXIF sub-directory
};

struct ExifTagEntry {
  const char* key;
  uint16_t tag;
  ExifValueKind kind;
  ExifDirectory directory;
};

inline constexpr uint16_t kExifTagImageWidth = 256;
inline constexpr uint16_t kExifTagImageLength = 257;
inline constexpr uint16_t kExifTagExifIfdPointer = 34665;

// Every tag read from an EXIF block (IFD0 tags first, then the EXIF
// directory). The pixel size and sample precision of a JPEG come from its
// frame header instead and are not in this table.
std::span<const ExifTagEntry> ExifTagTable();

// The table entry of a tag in a directory, or null.
const ExifTagEntry* FindExifTag(uint16_t tag, ExifDirectory directory);
