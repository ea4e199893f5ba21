// EXIF documents from JPEG markers (both byte orders, image-resource resolution,
// malformed blocks) and from TIFF tags.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/ExifValueFormat.h"
#include "engine/image/JpegExifParser.h"
#include "engine/image/JpegLoader.h"
#include "engine/image/TImageInfo.h"
#include "engine/image/TiffExifParser.h"
#include "engine/image/TiffLoader.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds the TIFF structure of an EXIF APP1 payload in either byte order:
// IFD0 at offset 8 followed by its values, then the EXIF directory.
class ExifBlock {
 public:
  // Chooses the byte order for every number the block writes: true writes little-endian and marks
  // the header "II", false writes big-endian and marks it "MM".
  explicit ExifBlock(bool intel) : intel_(intel) {}

  // One 12-byte directory entry. The type codes used below are TIFF's: 2 ASCII, 3 SHORT, 4 LONG, 5
  // RATIONAL and 10 SRATIONAL.
  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string value;  // raw bytes in the block's order; > 4 bytes go out of line
  };

  // Builds the little-endian form first, then reverses it for Motorola order. For example, 0x1234
  // becomes bytes 34 12 in Intel order and 12 34 in Motorola order.
  std::string U16(uint16_t v) const {
    std::string le{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return intel_ ? le : std::string(le.rbegin(), le.rend());
  }
  std::string U32(uint32_t v) const {
    std::string le{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                   static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    return intel_ ? le : std::string(le.rbegin(), le.rend());
  }
  Entry Short(uint16_t tag, uint16_t v) const { return {tag, 3, 1, U16(v)}; }
  Entry Rational(uint16_t tag, uint32_t n, uint32_t d) const {
    // A rational is 8 bytes, so AppendDirectory always stores it out of line.
    return {tag, 5, 1, U32(n) + U32(d)};
  }
  Entry SRational(uint16_t tag, int32_t n, int32_t d) const {
    // The casts keep the two's-complement bits, so -2 is written as 0xFFFFFFFE and only a signed
    // read gives -2 back.
    return {tag, 10, 1, U32(static_cast<uint32_t>(n)) + U32(static_cast<uint32_t>(d))};
  }
  Entry Ascii(uint16_t tag, const std::string& text) const {
    // The count includes the terminating zero. "ZX1" needs 4 bytes and fits in the value field,
    // while "Velda" needs 6 and goes out of line.
    return {tag, 2, static_cast<uint32_t>(text.size() + 1), text + std::string(1, '\0')};
  }

  // The payload "Exif\0\0" + TIFF header + IFD0 (+ pointer) + EXIF IFD.
  std::string Build(std::vector<Entry> ifd0, const std::vector<Entry>& exif) const {
    const bool hasExif = !exif.empty();
    // The pointer entry must be last, because AppendDirectory reports the value position of the
    // last entry only, and that position is where the real offset is patched in.
    if (hasExif) ifd0.push_back({34665, 4, 1, U32(0)});  // patched below
    // The header is the byte-order mark, the number 42 and the IFD0 offset 8. The header is
    // exactly 8 bytes, so IFD0 follows at once.
    std::string tiff = (intel_ ? std::string("II") : std::string("MM")) + U16(42) + U32(8);
    // Keeps the position of the pointer's value field. It is only meaningful when the pointer
    // entry was pushed.
    const uint32_t exifStart = AppendDirectory(tiff, ifd0);
    if (hasExif) {
      // The EXIF directory starts right after IFD0 and its out-of-line data. Offsets count from
      // the "II"/"MM" byte, not from the start of the payload.
      const uint32_t exifOffset = static_cast<uint32_t>(tiff.size());
      AppendDirectory(tiff, exif);
      tiff.replace(exifStart, 4, U32(exifOffset));
    }
    // The six-byte prefix is added last, so none of the offsets computed above include it.
    return std::string("Exif\0\0", 6) + tiff;
  }

 private:
  // Appends a directory with its out-of-line values; returns the position of
  // the value field of its last entry.
  uint32_t AppendDirectory(std::string& tiff, const std::vector<Entry>& entries) const {
    const uint32_t start = static_cast<uint32_t>(tiff.size());
    // The directory is a 2-byte count, 12 bytes per entry and a 4-byte next-directory link. For
    // five entries starting at 8, out-of-line data begins at 8 + 2 + 60 + 4 = 74.
    const uint32_t dataStart = start + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    std::string dir = U16(static_cast<uint16_t>(entries.size()));
    std::string data;
    uint32_t lastValue = 0;
    for (const Entry& e : entries) {
      dir += U16(e.tag) + U16(e.type) + U32(e.count);
      // The value field starts right after the tag, type and count bytes just appended. With no
      // entries the result stays 0.
      lastValue = start + static_cast<uint32_t>(dir.size());
      if (e.value.size() <= 4) {
        // Values of up to four bytes are stored inline and padded with zeros, so a SHORT fills
        // only the first two bytes of the field.
        dir += e.value + std::string(4 - e.value.size(), '\0');
      } else {
        // Larger values are appended to the data area in entry order. The entry then holds the
        // offset where its value will land.
        dir += U32(dataStart + static_cast<uint32_t>(data.size()));
        data += e.value;
      }
    }
    // A zero next-directory link ends the chain after this directory.
    dir += U32(0);
    tiff += dir + data;
    return lastValue;
  }

  bool intel_;
};

// Runs the JPEG parser on a complete APP1-style payload and returns whatever keys it produced.
JsonParameter ParsePayload(const std::string& payload) {
  JsonParameter doc;
  JpegExifParser().ParseExifPayload(reinterpret_cast<const uint8_t*>(payload.data()),
                                    payload.size(), doc);
  return doc;
}

// Builds an image-resource payload: 14 bytes ahead of the first resource, then two "8BIM" records.
// The first has type 0x0404, the 3-letter name "abc" and 2 data bytes. The second is the 0x03ED
// resolution record, with an empty name padded to two bytes and 16 data bytes.
std::string ResourceResolution(uint16_t dpi) {
  std::string data;
  auto be16 = [](uint16_t v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  };
  // hRes (16.16), unit, width unit, vRes (16.16), unit, height unit
  data = be16(dpi) + be16(0) + be16(1) + be16(1) + be16(dpi) + be16(0) + be16(1) + be16(1);
  // A resource the parser must step over. Its name takes 4 bytes (length byte plus "abc"),
  // followed by a 4-byte size of 2 and then "xy".
  std::string other = std::string("8BIM") + be16(0x0404) +
                      std::string(
                          "\x03"
                          "abc",
                          4) +
                      std::string("\0\0\0\x02", 4) + "xy";
  // Declares 16 data bytes, which exactly matches the eight 16-bit fields built above.
  std::string resolution = std::string("8BIM") + be16(0x03ED) + std::string("\0\0", 2) +
                           std::string("\0\0\0\x10", 4) + data;
  return std::string(13, 'S') + std::string(1, '\0') + other +
         resolution;  // signature, then resources
}

// Decimals keep six significant digits and drop trailing zeros: 1/125 prints as 0.008 and 1/3 as
// 0.333333. Very small values switch to exponent form, as in 1e-05.
TEST(ExifValueFormat, SixSignificantDigitsInShortestNotation) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0 / 125, "0.008"}, {1.0 / 3, "0.333333"}, {2.8, "2.8"},
      {300, "300"},         {1e-5, "1e-05"},       {-2.0 / 3, "-0.666667"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatExifDecimal(value), text) << value;
  EXPECT_EQ(FormatExifInteger(200), "200");
}

TEST(JpegExifParser, BothByteOrdersGiveTheSameStrings) {
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "Intel" : "Motorola");
    ExifBlock b(intel);
    // IFD0 holds 271 Make, 272 Model, 282 XResolution and 306 DateTime. The EXIF directory holds
    // exposure time, f-number, ISO, exposure bias, subject location and original date.
    const std::string payload = b.Build(
        {b.Ascii(271, "Velda"), b.Ascii(272, "ZX1"), b.Rational(282, 350, 1),
         b.Ascii(306, "2024:01:02 03:04:05")},
        {b.Rational(33434, 1, 125), b.Rational(33437, 28, 10), b.Short(34855, 200),
         b.SRational(37380, -2, 3), b.Short(41492, 1234), b.Ascii(36867, "2024:01:01 00:00:00")});
    JsonParameter doc = ParsePayload(payload);
    EXPECT_EQ(doc.GetString(JKEY_EXIF_MAKE), "Velda");  // count 6 with its zero: five letters
    EXPECT_EQ(doc.GetString(JKEY_EXIF_MODEL), "ZX1");   // short text held in the value field
    EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_WIDTH), "350");
    EXPECT_EQ(doc.GetString(JKEY_EXIF_DATE), "2024:01:02 03:04:05");
    // The f-number rational 28/10 below prints as 2.8, and the bias -2/3 prints as -0.666667.
    EXPECT_EQ(doc.GetString(JKEY_EXIF_EXPOSURE_TIME), "0.008");
    EXPECT_EQ(doc.GetString(JKEY_EXIF_F_NUMBER), "2.8");
    EXPECT_EQ(doc.GetString(JKEY_EXIF_ISO_SPEED), "200");
    EXPECT_EQ(doc.GetString(JKEY_EXIF_EXPOSURE_BIAS), "-0.666667");
    EXPECT_EQ(doc.GetString(JKEY_EXIF_SUBJECT_LOCATION), "1234");
    EXPECT_EQ(doc.GetString(JKEY_EXIF_DATE_ORIGINAL), "2024:01:01 00:00:00");
  }
}

TEST(JpegExifParser, TagsAreReadOnlyFromTheirOwnDirectory) {
  ExifBlock b(true);
  // ISO in IFD0 and Make in the EXIF directory are both out of place.
  JsonParameter doc = ParsePayload(b.Build({b.Short(34855, 100)}, {b.Ascii(271, "Novar")}));
  EXPECT_FALSE(doc.Has(JKEY_EXIF_ISO_SPEED));
  EXPECT_FALSE(doc.Has(JKEY_EXIF_MAKE));
}

TEST(JpegExifParser, MalformedBlocksKeepWhatWasReadAndNeverReadOutside) {
  ExifBlock b(true);
  const std::string good = b.Build({b.Ascii(271, "Velda")}, {b.Rational(33437, 28, 10)});

  // A rational or text whose offset points past the payload is skipped, the
  // rest stays.
  const ExifBlock::Entry farRational{33434, 5, 1, b.U32(0xFFFFFFF0)};
  // A count of 40 forces the value to be read through an offset, and 0x7FFFFFFF points far past
  // the payload.
  const ExifBlock::Entry farText{272, 2, 40, b.U32(0x7FFFFFFF)};
  // Valid entries come before each bad one and are read correctly. This shows that one bad entry
  // drops only its own key.
  const std::string payload =
      b.Build({b.Ascii(271, "Velda"), farText}, {b.Rational(33437, 28, 10), farRational});
  JsonParameter doc = ParsePayload(payload);
  EXPECT_EQ(doc.GetString(JKEY_EXIF_F_NUMBER), "2.8");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_MAKE), "Velda");
  EXPECT_FALSE(doc.Has(JKEY_EXIF_EXPOSURE_TIME));
  EXPECT_FALSE(doc.Has(JKEY_EXIF_MODEL));

  // Every truncation of a good block parses without reading past its end
  // (the sanitizer build checks the reads) and never invents values.
  for (size_t length = 0; length <= good.size(); ++length) {
    // Copying into a vector of exactly this length means any read past the end leaves the
    // allocation.
    std::vector<uint8_t> exact(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    JsonParameter partial;
    JpegExifParser().ParseExifPayload(exact.data(), exact.size(), partial);
    // A cut block may lose the f-number entirely, but if the key is present it must still hold
    // 2.8.
    if (partial.Has(JKEY_EXIF_F_NUMBER)) {
      EXPECT_EQ(partial.GetString(JKEY_EXIF_F_NUMBER), "2.8");
    }
  }

  // Wrong magic, unknown byte order and an entry count far beyond the block.
  std::string badMagic = good;
  // Byte 6 is the start of the TIFF header, so 6 + 2 is the low byte of 42 in Intel order. Writing
  // 43 there breaks the magic number.
  badMagic[6 + 2] = 43;
  EXPECT_EQ(ParsePayload(badMagic).MemberCount(), 0u);
  std::string badOrder = good;
  // Replaces the first byte of "II", so neither byte order matches.
  badOrder[6] = 'X';
  EXPECT_EQ(ParsePayload(badOrder).MemberCount(), 0u);
  std::string hugeCount = good;
  // The IFD0 count sits at 6 + 8. Setting it to 0xFFFF claims far more entries than the block
  // holds, and the test only checks that parsing returns.
  hugeCount[6 + 8] = '\xFF';
  hugeCount[6 + 9] = '\xFF';
  ParsePayload(hugeCount);
}

TEST(JpegExifParser, ExifDirectoryPointingBackAtIfd0Terminates) {
  ExifBlock b(false);
  // IFD0 at 8 whose EXIF pointer is 8 again.
  std::string tiff = std::string("MM") + b.U16(42) + b.U32(8) + b.U16(1) + b.U16(34665) + b.U16(4) +
                     b.U32(1) + b.U32(8) + b.U32(0);
  // The only IFD0 entry is the EXIF pointer, which points back at offset 8. Parsing must stop, and
  // it yields no keys.
  JsonParameter doc = ParsePayload(std::string("Exif\0\0", 6) + tiff);
  EXPECT_EQ(doc.MemberCount(), 0u);
}

TEST(JpegExifParser, ZeroDenominatorLeavesTheKeyOut) {
  ExifBlock b(true);
  // Tag 37382 with denominator 0 is dropped, while 4/1 prints without a fraction as "4".
  JsonParameter doc = ParsePayload(b.Build({}, {b.Rational(37382, 5, 0), b.Rational(33437, 4, 1)}));
  EXPECT_FALSE(doc.Has(JKEY_EXIF_SUBJECT_DISTANCE));
  EXPECT_EQ(doc.GetString(JKEY_EXIF_F_NUMBER), "4");
}

TEST(JpegExifParser, ResourceResolutionSkipsOtherResources) {
  JsonParameter doc;
  const std::string payload = ResourceResolution(300);
  JpegExifParser().ParseImageResourcePayload(reinterpret_cast<const uint8_t*>(payload.data()),
                                             payload.size(), doc);
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_WIDTH), "300");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_HEIGHT), "300");
  // A resource whose size runs past the payload ends the walk quietly.
  JsonParameter cut;
  // Cutting 4 bytes makes the 16-byte resolution record claim more bytes than remain.
  JpegExifParser().ParseImageResourcePayload(reinterpret_cast<const uint8_t*>(payload.data()),
                                             payload.size() - 4, cut);
  EXPECT_FALSE(cut.Has(JKEY_EXIF_DPI_WIDTH));
}

// Reads the EXIF document of a JPEG written with the given markers.
JsonParameter JpegExif(const loadertest::JpegRecipe& recipe) {
  testsupport::TempDir dir;
  const std::string path = dir.file("exif.jpg");
  EXPECT_TRUE(loadertest::WriteJpeg(path, recipe));
  JpegLoader loader;
  EXPECT_TRUE(loader.Open(path));
  std::unique_ptr<CI::TImageInfo> info;
  EXPECT_TRUE(loader.GetInfo(true, info));
  // Returns an empty document when the loader produced no info or no EXIF data.
  return info && info->exif ? *info->exif : JsonParameter();
}

TEST(JpegExifParser, ResolutionFollowsMarkerOrder) {
  ExifBlock b(true);
  loadertest::JpegRecipe recipe;
  recipe.density = 72;
  // The image resource gives 300 for both resolutions, then the later APP1 block sets only the
  // width to 350. The JFIF density of 72 shows up in neither result.
  recipe.markers = {{JPEG_APP0 + 13, ResourceResolution(300)},
                    {JPEG_APP0 + 1, b.Build({b.Rational(282, 350, 1)}, {})}};
  JsonParameter doc = JpegExif(recipe);
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_WIDTH), "350");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_HEIGHT), "300");  // EXIF block has no YResolution
  EXPECT_EQ(doc.GetString(JKEY_EXIF_PIXEL_WIDTH), "320");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_PIXEL_HEIGHT), "240");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_BITS_PER_COLOR), "8");
}

TEST(JpegExifParser, XmpOnlyFileGetsOnlyTheHeaderKeys) {
  loadertest::JpegRecipe recipe;
  recipe.writeJfif = false;
  // The explicit length of 33 keeps the embedded zero between the namespace text and "<x/>". The
  // APP1 block is not an "Exif\0\0" payload.
  recipe.markers = {{JPEG_APP0 + 1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)}};
  JsonParameter doc = JpegExif(recipe);
  // With no JFIF and no EXIF block, only five header-derived keys remain, and the resolution is
  // "1".
  EXPECT_EQ(doc.MemberCount(), 5u);
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_WIDTH), "1");
}

// EXIF-only tags such as 33434 and 34855, written straight into the first TIFF directory, are
// still read here. The JPEG parser ignores them in that position.
TEST(TiffExifParser, ReadsFirstDirectoryTagsIncludingExifTagsStoredThere) {
  loadertest::TiffBytes t;
  t.Long(256, 400);
  t.Long(257, 300);
  t.Short(258, 8);
  t.Short(259, 1);
  t.Short(262, 1);
  t.Short(277, 1);
  t.Long(278, 300);
  t.Ascii(271, "Lumera");
  t.Rational(282, 300, 1);
  t.Rational(283, 240, 1);
  t.Rational(33434, 1, 125);
  t.Short(34855, 400);
  t.SignedRational(37380, -2, 3);
  t.Ascii(36867, "2023:05:06 07:08:09");
  // One strip of 400 × 300 single-byte samples, matching the 8-bit, one-sample-per-pixel tags
  // above.
  t.Strip(std::string(400 * 300, '\x40'));
  testsupport::TempDir dir;
  const std::string path = dir.file("exif.tif");
  testsupport::WriteFile(path, t.Build());

  TiffLoader loader;
  ASSERT_TRUE(loader.Open(path));
  std::unique_ptr<CI::TImageInfo> info;
  ASSERT_TRUE(loader.GetInfo(true, info));
  ASSERT_TRUE(info->exif);
  const JsonParameter& doc = *info->exif;
  EXPECT_EQ(doc.GetString(JKEY_EXIF_PIXEL_WIDTH), "400");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_PIXEL_HEIGHT), "300");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_MAKE), "Lumera");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_WIDTH), "300");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DPI_HEIGHT), "240");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_EXPOSURE_TIME), "0.008");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_ISO_SPEED), "400");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_EXPOSURE_BIAS), "-0.666667");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_DATE_ORIGINAL), "2023:05:06 07:08:09");
  EXPECT_EQ(doc.GetString(JKEY_EXIF_BITS_PER_COLOR), "8");  // from BitsPerSample
  EXPECT_FALSE(doc.Has(JKEY_EXIF_MODEL));

  JsonParameter unused;
  // Both parsers refuse a null source and report false.
  EXPECT_FALSE(TiffExifParser().Parse(nullptr, unused));
  EXPECT_FALSE(JpegExifParser().Parse(nullptr, unused));
}

}  // namespace
