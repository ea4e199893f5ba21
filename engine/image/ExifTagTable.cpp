/*
 * Holds the fixed table of EXIF tags the engine reads, each with its document key, tag number,
 * value kind and directory, and answers lookups against it. Parsers either walk the whole table
 * through ExifTagTable or look up one tag in one directory through FindExifTag, which scans the
 * same static array.
 */
#include "engine/image/ExifTagTable.h"

#include <array>

#include "engine/core/JsonKeys.h"

namespace {

using K = ExifValueKind;
using D = ExifDirectory;

// Entries run IFD0 tags first, then EXIF sub-directory tags by ascending number; the size must be
// raised with each added entry, since more than 36 initializers do not compile and fewer would
// leave trailing entries with a null key.
constexpr std::array<ExifTagEntry, 36> kTable = {{
    {JKEY_EXIF_MAKE, 271, K::kText, D::kImage},
    {JKEY_EXIF_MODEL, 272, K::kText, D::kImage},
    {JKEY_EXIF_DPI_WIDTH, 282, K::kDecimal, D::kImage},
    {JKEY_EXIF_DPI_HEIGHT, 283, K::kDecimal, D::kImage},
    {JKEY_EXIF_DATE, 306, K::kText, D::kImage},
    {JKEY_EXIF_EXPOSURE_TIME, 33434, K::kDecimal, D::kExif},
    {JKEY_EXIF_F_NUMBER, 33437, K::kDecimal, D::kExif},
    {JKEY_EXIF_ISO_SPEED, 34855, K::kInteger, D::kExif},
    {JKEY_EXIF_DATE_ORIGINAL, 36867, K::kText, D::kExif},
    {JKEY_EXIF_DATE_DIGITIZED, 36868, K::kText, D::kExif},
    {JKEY_EXIF_SHUTTER_SPEED, 37377, K::kSignedDecimal, D::kExif},
    {JKEY_EXIF_APERTURE, 37378, K::kDecimal, D::kExif},
    {JKEY_EXIF_BRIGHTNESS, 37379, K::kSignedDecimal, D::kExif},
    {JKEY_EXIF_EXPOSURE_BIAS, 37380, K::kSignedDecimal, D::kExif},
    {JKEY_EXIF_MAX_APPERTURE, 37381, K::kDecimal, D::kExif},
    {JKEY_EXIF_SUBJECT_DISTANCE, 37382, K::kDecimal, D::kExif},
    {JKEY_EXIF_METERING_MODE, 37383, K::kInteger, D::kExif},
    {JKEY_EXIF_LIGHT_SOURCE, 37384, K::kInteger, D::kExif},
    {JKEY_EXIF_FLASH, 37385, K::kInteger, D::kExif},
    {JKEY_EXIF_FOCAL_LENGTH, 37386, K::kDecimal, D::kExif},
    {JKEY_EXIF_FLASH_ENERGY, 41483, K::kDecimal, D::kExif},
    {JKEY_EXIF_FOCAL_X_RES, 41486, K::kDecimal, D::kExif},
    {JKEY_EXIF_FOCAL_Y_RES, 41487, K::kDecimal, D::kExif},
    {JKEY_EXIF_FOCAL_RES_UNIT, 41488, K::kInteger, D::kExif},
    {JKEY_EXIF_SUBJECT_LOCATION, 41492, K::kInteger, D::kExif},
    {JKEY_EXIF_CUSTOM_REMDERED, 41985, K::kInteger, D::kExif},
    {JKEY_EXIF_EXPOSURE_MODE, 41986, K::kInteger, D::kExif},
    {JKEY_EXIF_WHITE_BALANCE, 41987, K::kInteger, D::kExif},
    {JKEY_EXIF_DIGITAL_ZOOM, 41988, K::kDecimal, D::kExif},
    {JKEY_EXIF_FOCAL_LENIN_35MM, 41989, K::kInteger, D::kExif},
    {JKEY_EXIF_SCENE_TYPE, 41990, K::kInteger, D::kExif},
    {JKEY_EXIF_GAIN_CONTROL, 41991, K::kInteger, D::kExif},
    {JKEY_EXIF_CONTRAST, 41992, K::kInteger, D::kExif},
    {JKEY_EXIF_SATURATION, 41993, K::kInteger, D::kExif},
    {JKEY_EXIF_SHARPNESS, 41994, K::kInteger, D::kExif},
    {JKEY_EXIF_SBJ_DIST_RANGE, 41996, K::kInteger, D::kExif},
}};

}  // namespace

// The span views the static array, so it stays valid for the whole program and needs no copy.
std::span<const ExifTagEntry> ExifTagTable() { return kTable; }

// Both the tag number and the directory must match, so tag 271 asked for in kExif returns null
// although kImage has it; the linear scan over the entries returns the first match.
const ExifTagEntry* FindExifTag(uint16_t tag, ExifDirectory directory) {
  for (const ExifTagEntry& entry : kTable) {
    if (entry.tag == tag && entry.directory == directory) return &entry;
  }
  return nullptr;
}
