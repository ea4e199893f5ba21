// The helpers page drawing uses, in process: colour values, single colours,
// thumbnails, the enhancement resource lookup and the printer-list cache.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/catalog/PrinterListCache.h"
#include "engine/catalog/QENResourcePath.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/image/ImageRep.h"
#include "engine/tone/ColorChangeHelpers.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/tone/ColorChangeFixture.h"

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// FromNumber reduces any double to a 32-bit colour: negatives wrap (-1 gives 0xFFFFFFFF, -65536
// gives 0xFFFF0000), 2^32 + 255 wraps to 255, fractions truncate toward zero (255.9 gives 255,
// -0.5 gives 0), and NaN, 1e300 and infinity all give 0.
TEST(ColorValue, ComponentsAreUnsignedAndMasked) {
  struct Case {
    double number;
    uint32_t color;
  };
  const Case cases[] = {
      {16711680, 0xFF0000},      {-1, 0xFFFFFFFF}, {-65536, 0xFFFF0000},
      {4294967296.0 + 255, 255}, {255.9, 255},     {-0.5, 0},
      {std::nan(""), 0},         {1e300, 0},       {std::numeric_limits<double>::infinity(), 0}};
  for (const Case& c : cases) {
    const uint32_t color = ColorValue::FromNumber(c.number);
    EXPECT_EQ(color, c.color) << c.number;
    EXPECT_LE(ColorValue::Red(color), 255u);
  }
  // Gray weights the channels unequally: full red gives 76, full blue 28, and white stays 255.
  EXPECT_EQ(ColorValue::Gray(0xFF0000), 76u);
  EXPECT_EQ(ColorValue::Gray(0x0000FF), 28u);
  EXPECT_EQ(ColorValue::Gray(0xFFFFFFFF), 255u);
}

// A 2 x 1 ARGB thumbnail.
std::unique_ptr<CI::ImageRep> Thumbnail(uint32_t left, uint32_t right) {
  // Pixels are stored alpha first, always 0xFF, then R, G and B from the 0xRRGGBB value, so
  // 0x336699 becomes FF 33 66 99.
  auto image = std::make_unique<CI::ImageRep>();
  auto pixels = std::make_unique<CI::CImageData>(8);
  const uint32_t colors[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    uint8_t* p = pixels->Data() + i * 4;
    p[0] = 0xFF;
    p[1] = static_cast<uint8_t>(colors[i] >> 16);
    p[2] = static_cast<uint8_t>(colors[i] >> 8);
    p[3] = static_cast<uint8_t>(colors[i]);
  }
  image->SetInfo(std::make_unique<CI::TImageInfo>(2, 1));
  image->SetPixels(std::move(pixels));
  return image;
}

uint32_t PixelOf(const CI::ImageRep& image, int i) {
  const uint8_t* p = image.GetPixels()->Data() + i * 4;
  // Alpha is skipped, so the result compares directly with the 0xRRGGBB values given to Thumbnail.
  return ColorValue::Make(p[1], p[2], p[3]);
}

class ThumbnailMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error code persists between calls and is not cleared by a successful one, so each test
    // starts it at zero.
    ClearErrorDetail();
    // Every test starts from a page with direct intent 1 and a thumbnail object asking for sRGB
    // matching.
    page_.SetNumber(JKEY_DIRECT_INTENT, 1);
    JsonParameter thumbnail;
    thumbnail.SetBool(JKEY_SRGB_MATCHING, true);
    page_.SetDocument(JKEY_PAGE_THUMBNAIL, thumbnail);
  }
  void TearDown() override { ClearErrorDetail(); }

  // A page whose only photograph names an EXIF document at exifPath.
  void SetPhotograph(const std::string& exifPath) {
    JsonParameter image;
    image.SetString(JKEY_EXIF_JSON_PATH, exifPath);
    JsonParameter layout;
    layout.SetDocument(JKEY_IMAGE_IMAGE, image);
    std::vector<JsonParameter> list{layout};
    page_.SetDocumentList(JKEY_PAGE_IMAGE_LAYOUT_LIST, list);
  }

  JsonParameter page_;
  TempDir dir_;
};

TEST_F(ThumbnailMatching, UnreadablePhotographProfileCountsAsSRGBAndLeavesNoCode) {
  // The EXIF path names a file that is never written.
  SetPhotograph(dir_.file("missing-exif.json"));
  auto thumbnail = Thumbnail(0x336699, 0xFFFFFF);
  // With no readable photograph profile the source is taken as sRGB, so for this sRGB source a
  // pixel such as red 0x33 survives within one level.
  ASSERT_EQ(MatchThumbnailForDisplay(page_, *thumbnail), 0);
  // sRGB to sRGB, perceptual: unchanged within a level.
  EXPECT_NEAR(static_cast<double>(PixelOf(*thumbnail, 0) >> 16), 0x33, 1);
  EXPECT_EQ(ReadErrorDetail(), 0u);

  // An earlier code is kept as it was, not cleared.
  RaiseErrorDetail(0x200000);
  ASSERT_EQ(MatchThumbnailForDisplay(page_, *thumbnail), 0);
  EXPECT_EQ(ReadErrorDetail(), 0x200000u);
}

TEST_F(ThumbnailMatching, MissingThumbnailObjectFails) {
  page_.Remove(JKEY_PAGE_THUMBNAIL);
  auto thumbnail = Thumbnail(0x336699, 0xFFFFFF);
  // Without the thumbnail object, display and proof matching both return -1, raise the same code
  // as colortest::kColorMatchingFailed and leave the pixels untouched.
  EXPECT_EQ(MatchThumbnailForDisplay(page_, *thumbnail), -1);
  EXPECT_EQ(TakeErrorDetail(), 0x4000000u);
  EXPECT_EQ(MatchThumbnailForProof(page_, *thumbnail), -1);
  EXPECT_EQ(TakeErrorDetail(), 0x4000000u);
  EXPECT_EQ(PixelOf(*thumbnail, 0), 0x336699u);
}

TEST_F(ThumbnailMatching, ProofThroughCMYKPrinterProfile) {
  const std::string printer = colortest::Fixture("icc/printer_cmyk_swop_ghostscript.icc");
  // The test is skipped when the printer profile fixture is absent.
  QUILLOT_NEED_SHARED_FIXTURES(printer);
  page_.SetString(JKEY_CM_OUT_PROFILE_PATH, printer);
  page_.SetNumber(JKEY_CM_RENDERING_INTENT, 0);
  auto thumbnail = Thumbnail(0x00FF00, 0xFFFFFF);
  ASSERT_EQ(MatchThumbnailForProof(page_, *thumbnail), 0);
  // The input bytes are opaque pure green then white in ARGB order; the reference goes sRGB to the
  // CMYK printer and back, with the middle buffer in CMYK because ReferenceTransform picks that
  // format for the printer profile.
  const std::string expected = colortest::ReferenceTransform(
      std::string("\xFF\x00\xFF\x00\xFF\xFF\xFF\xFF", 8),
      {{colortest::SRGBProfile(), printer, INTENT_PERCEPTUAL, false},
       {printer, colortest::SRGBProfile(), INTENT_PERCEPTUAL, false}});
  const std::string got(reinterpret_cast<const char*>(thumbnail->GetPixels()->Data()), 8);
  // Each R, G and B sample may differ from the Little CMS result by at most 2 levels.
  EXPECT_LE(colortest::CompareRGB(got, expected).max, 2);
  // Press green is far duller than screen green.
  EXPECT_LT((PixelOf(*thumbnail, 0) >> 8) & 0xFF, 0xF0u);
}

TEST(SingleColor, PrinterDrivenColoursGoToTheWorkingSpace) {
  ClearErrorDetail();
  // An sRGB printer takes sRGB colours unchanged.
  EXPECT_EQ(MatchSingleColor(0x4080C0, "", 0, false, 0, false, false, false), 0x4080C0u);
  // A printer in Adobe RGB gets them converted.
  const std::optional<uint32_t> adobe =
      MatchSingleColor(0x00FF00, "", 0, true, 0, false, false, false);
  ASSERT_TRUE(adobe.has_value());
  const std::string expected = colortest::ReferenceTransform(
      std::string("\xFF\x00\xFF\x00", 4),
      {{colortest::SRGBProfile(), colortest::AdobeRGBProfile(), INTENT_PERCEPTUAL, false}});
  ASSERT_EQ(expected.size(), 4u);
  const uint32_t want =
      ColorValue::Make(static_cast<uint8_t>(expected[1]), static_cast<uint8_t>(expected[2]),
                       static_cast<uint8_t>(expected[3]));
  // Each channel of the engine's result must lie within one level of the reference.
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<double>((*adobe >> shift) & 0xFF), (want >> shift) & 0xFF, 1);
  // A missing output profile cannot be resolved.
  const TempDir dir;
  // A profile path inside an empty folder gives no value and raises the same code as
  // colortest::kProfileMissing.
  EXPECT_FALSE(MatchSingleColor(0x4080C0, dir.file("none.icc"), 0, false, 0, true, false, false));
  EXPECT_EQ(TakeErrorDetail(), 0x8000000u);
}

// The enhancement resource description beside a photograph's EXIF document.
class ResourcePath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lookup expects vexStrage beside the folder that holds the photograph's EXIF document, so
    // both are made under one temporary root.
    driverData_ = dir_.file("vexStrage");
    mkdir(driverData_.c_str(), 0755);
    mkdir(dir_.file("photo").c_str(), 0755);
  }
  TempDir dir_;
  std::string driverData_;
};

TEST_F(ResourcePath, InkSetFromTheCacheBesideTheDataFolder) {
  WriteFile(driverData_ + "/PrinterListCache.json",
            R"({"PrinterList":[{"PrinterID":"Studio A","DisplayName":"A","InkSetID":3},)"
            R"({"PrinterID":"Studio B","InkSetID":12}],"DefaultPrinter":1})");
  struct Case {
    std::string file;
    std::string printer;
    std::string expected;
  };
  const std::string photo = dir_.file("photo/exif.json");
  // Printer IDs match byte for byte, and an unknown one still yields a path with ink set 0;
  // backslash separators are accepted; an empty name, one that looks like a path, or an EXIF path
  // with no folder all give an empty string.
  const Case cases[] = {
      {photo, "Studio B", driverData_ + "/QEN_Studio B_IK_12.json"},
      {photo, "Studio A", driverData_ + "/QEN_Studio A_IK_3.json"},
      {photo, "studio a", driverData_ + "/QEN_studio a_IK_0.json"},  // byte for byte
      {dir_.path() + "\\photo\\exif.json", "Studio A", driverData_ + "/QEN_Studio A_IK_3.json"},
      {photo, "../../etc/x", ""},  // a queue name is not a path
      {photo, "", ""},
      {"exif.json", "Studio A", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QENResourceFilePathFor(c.file, c.printer), c.expected) << c.file << " " << c.printer;
}

TEST_F(ResourcePath, CacheWithoutPrinterListGivesNoPath) {
  const std::string photo = dir_.file("photo/exif.json");
  // Without a cache file there is no path at all, unlike an unknown printer, which falls back to
  // ink set 0.
  EXPECT_EQ(QENResourceFilePathFor(photo, "Studio A"), "");  // no cache file
  WriteFile(driverData_ + "/PrinterListCache.json", R"({"DefaultPrinter":0})");
  EXPECT_EQ(QENResourceFilePathFor(photo, "Studio A"), "");
  WriteFile(driverData_ + "/PrinterListCache.json", R"({"PrinterList":[null]})");
  // Here a null list entry still gives a path with ink set 0, whereas PrinterListFromDocument
  // rejects the same list.
  EXPECT_EQ(QENResourceFilePathFor(photo, "Studio A"), driverData_ + "/QEN_Studio A_IK_0.json");
}

TEST(PrinterListCacheSchema, RoundTripAndTolerantReading) {
  // Entries are built as display name, printer ID, ink set, as the reads below confirm.
  const std::vector<PrinterListEntry> entries{{"Studio A", "queue-a", 3},
                                              {"Studio B", "queue-b", 0}};
  const JsonParameter cache = PrinterListToDocument(entries, 1);
  std::vector<PrinterListEntry> read;
  int32_t defaultIndex = -1;
  ASSERT_TRUE(PrinterListFromDocument(cache, read, defaultIndex));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].printerID, "queue-a");
  EXPECT_EQ(read[0].displayName, "Studio A");
  EXPECT_EQ(read[0].inkSetID, 3);
  EXPECT_EQ(defaultIndex, 1);
  EXPECT_EQ(FindInkSetID(read, "queue-a"), 3);
  // An unknown printer ID gives ink set 0 rather than a failure.
  EXPECT_EQ(FindInkSetID(read, "queue-c"), 0);
  EXPECT_TRUE(ContainsPrinter(read, "queue-b"));

  struct Case {
    const char* text;
    bool ok;
    std::size_t count;
  };
  // Missing members inside an entry fall back to defaults, but a null or non-object entry, a list
  // that is not an array, or a missing list makes the whole read fail.
  const Case cases[] = {
      {R"({"PrinterList":[{"PrinterID":"q"}]})", true, 1},  // missing members read as defaults
      {R"({"PrinterList":[]})", true, 0},
      {R"({"PrinterList":[{"PrinterID":"q"},null]})", false, 0},
      {R"({"PrinterList":[{"PrinterID":"q"},"q"]})", false, 0},
      {R"({"PrinterList":{}})", false, 0},
      {R"({"DefaultPrinter":2})", false, 0},
  };
  for (const Case& c : cases) {
    JsonParameter doc;
    doc.Parse(c.text);
    // Stale values are loaded first so the checks show that a failed read empties the list and
    // resets the default index to 0 instead of keeping them.
    read = entries;
    defaultIndex = 5;
    EXPECT_EQ(PrinterListFromDocument(doc, read, defaultIndex), c.ok) << c.text;
    EXPECT_EQ(read.size(), c.count) << c.text;
    if (!c.ok) {
      EXPECT_EQ(defaultIndex, 0) << c.text;
    }
  }
}

}  // namespace
