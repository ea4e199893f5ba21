// TiffLoader: validation table, band decoding, min-is-white, 16-bit
// sources, profiles, tiled and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/color/ICMProfile.h"
#include "engine/core/JsonKeys.h"
#include "engine/image/CImageData.h"
#include "engine/image/TImageInfo.h"
#include "engine/image/TiffLoader.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using loadertest::TiffRecipe;
using loadertest::WriteTiff;

// Fixture for every test below; gtest builds a new one per test, so counter_ starts at 0 and the
// first Make in a test always writes t0.tif, which FullSizeBandsKeepEverySample reopens by that
// name.
class TiffLoaderTest : public ::testing::Test {
 protected:
  // Writes the recipe to the next numbered file; a failed write is recorded by EXPECT_TRUE but the
  // path is still returned, so the caller's Open is what stops the test.
  std::string Make(const TiffRecipe& recipe) {
    const std::string path = dir_.file("t" + std::to_string(counter_++) + ".tif");
    EXPECT_TRUE(WriteTiff(path, recipe));
    return path;
  }
  // Opens a fresh loader, applies the size limit, 16-bit flag and pixel layout, and returns a copy
  // of the decoded bytes; an empty vector means DecodeToMemory failed, which
  // TiledAndDamagedFilesFailTheDecode relies on.
  std::vector<uint8_t> Decode(const std::string& path, int32_t maxSize, int32_t keep16 = 0,
                              int32_t layout = 0) {
    TiffLoader loader;
    EXPECT_TRUE(loader.Open(path));
    loader.SetMaxSize(maxSize);
    loader.SetKeep16Bit(keep16);
    loader.SetPixelLayout(layout);
    std::unique_ptr<CI::CImageData> pixels;
    if (!loader.DecodeToMemory(pixels)) return {};
    return std::vector<uint8_t>(pixels->Data(), pixels->Data() + pixels->Length());
  }
  testsupport::TempDir dir_;
  int counter_ = 0;
};

// Every file must open; only Validate differs. Accepted here: uncompressed or LZW, 8 or 16 bits,
// RGB, RGBA, gray, CMYK, tiled, and widths of 200 and 32767. Rejected: JPEG or deflate
// compression, palette, separate planes, YCbCr, gray with two samples, and a 199-pixel width even
// on a tall image.
TEST_F(TiffLoaderTest, ValidateTable) {
  struct Case {
    const char* name;
    TiffRecipe recipe;
    bool valid;
  };
  // Starts each case from the default recipe with every sample 100 and applies one change, so a
  // failing case points at that single setting.
  auto with = [](auto change) {
    TiffRecipe s;
    s.samplesFn = [](int, int, int) { return 100; };
    change(s);
    return s;
  };
  const Case cases[] = {
      {"rgb 8", with([](TiffRecipe&) {}), true},
      {"199 wide", with([](TiffRecipe& s) {
         s.width = 199;
         s.height = 3000;
       }),
       false},
      {"200 square", with([](TiffRecipe& s) {
         s.width = 200;
         s.height = 200;
       }),
       true},
      {"32767 wide", with([](TiffRecipe& s) {
         s.width = 32767;
         s.height = 200;
       }),
       true},
      {"lzw 16 bit", with([](TiffRecipe& s) {
         s.bits = 16;
         s.compression = COMPRESSION_LZW;
       }),
       true},
      {"rgba", with([](TiffRecipe& s) { s.samples = 4; }), true},
      {"gray", with([](TiffRecipe& s) {
         s.samples = 1;
         s.photometric = PHOTOMETRIC_MINISBLACK;
       }),
       true},
      {"cmyk", with([](TiffRecipe& s) {
         s.samples = 4;
         s.photometric = PHOTOMETRIC_SEPARATED;
       }),
       true},
      {"jpeg compressed", with([](TiffRecipe& s) { s.compression = COMPRESSION_JPEG; }), false},
      {"deflate", with([](TiffRecipe& s) { s.compression = COMPRESSION_ADOBE_DEFLATE; }), false},
      {"palette", with([](TiffRecipe& s) {
         s.samples = 1;
         s.photometric = PHOTOMETRIC_PALETTE;
       }),
       false},
      {"planar", with([](TiffRecipe& s) { s.planar = PLANARCONFIG_SEPARATE; }), false},
      {"ycbcr", with([](TiffRecipe& s) { s.photometric = PHOTOMETRIC_YCBCR; }), false},
      {"gray with 2 samples", with([](TiffRecipe& s) {
         s.samples = 2;
         s.photometric = PHOTOMETRIC_MINISBLACK;
       }),
       false},
      {"tiled", with([](TiffRecipe& s) { s.tiled = true; }), true},
  };
  // A fresh loader per file keeps one case's state out of the next.
  for (const Case& c : cases) {
    TiffLoader loader;
    ASSERT_TRUE(loader.Open(Make(c.recipe))) << c.name;
    EXPECT_EQ(loader.Validate(), c.valid) << c.name;
  }
}

TEST_F(TiffLoaderTest, FullSizeBandsKeepEverySample) {
  TiffRecipe recipe;
  recipe.width = 300;
  recipe.height = 250;
  recipe.compression = COMPRESSION_LZW;
  // A limit of 0 decodes at full size: 300 x 250 pixels of 4 bytes, byte 0 at 255 and bytes 1 to 3
  // holding the gradient channels.
  const std::vector<uint8_t> argb = Decode(Make(recipe), 0);
  ASSERT_EQ(argb.size(), 300u * 250 * 4);
  // Rows 99 and 100 sit side by side so a seam between two decoded bands would show; the first and
  // last rows and columns cover the edges.
  for (int y : {0, 99, 100, 249}) {
    for (int x : {0, 150, 299}) {
      // Row-major with 4 bytes per pixel: (150, 99) starts at (99 * 300 + 150) * 4 = 119400.
      const uint8_t* p = &argb[(y * 300 + x) * 4];
      EXPECT_EQ(p[0], 255);
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(p[1 + c], loadertest::Gradient(x, y, c)) << x << "," << y;
    }
  }
  // The raw file holds the same bytes, also from a second decode of the
  // same LZW file by one loader (the strips are read again from row 0).
  TiffLoader loader;
  // t0.tif is the file Make wrote at the top of this test.
  ASSERT_TRUE(loader.Open(dir_.file("t0.tif")));
  std::unique_ptr<CI::CImageData> first;
  ASSERT_TRUE(loader.DecodeToMemory(first));
  ASSERT_TRUE(loader.DecodeToRawFile(dir_.file("t0.raw")));
  const std::string raw = testsupport::ReadFile(dir_.file("t0.raw"));
  EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), argb);
}

TEST_F(TiffLoaderTest, ReductionAndRegion) {
  TiffRecipe recipe;
  recipe.width = 900;
  recipe.height = 600;
  recipe.samplesFn = [](int x, int y, int c) { return (x / 4 + y / 8 + c * 20) & 0xFF; };
  const std::string path = Make(recipe);
  TiffLoader loader;
  ASSERT_TRUE(loader.Open(path));
  // A limit of 300 on a 900 x 600 source gives 300 x 200, a factor of 3 on both sides.
  loader.SetMaxSize(300);
  std::unique_ptr<CI::CImageData> pixels;
  ASSERT_TRUE(loader.DecodeToMemory(pixels));
  EXPECT_EQ(pixels->Length(), 300u * 200 * 4);
  // Pixel (x, y) of a factor-3 reduction samples source (3x, 3y) within a band.
  const uint8_t* p = pixels->Data() + (50 * 300 + 100) * 4;
  // Output (100, 50) reads source (300, 150): 300 / 4 + 150 / 8 = 75 + 18 = 93 in the first colour
  // byte.
  EXPECT_EQ(p[1], (300 / 4 + 150 / 8) & 0xFF);

  // The same loader is reused: the limit is lifted and a region set before the second decode, so
  // these settings apply per decode.
  loader.SetMaxSize(0);
  // Region as left, top, right, bottom: 400 - 100 = 300 wide and 450 - 250 = 200 high, the length
  // checked next.
  loader.SetRegion({100, 250, 400, 450});
  ASSERT_TRUE(loader.DecodeToMemory(pixels));
  ASSERT_EQ(pixels->Length(), 300u * 200 * 4);
  // Output (20, 10) is source (120, 260): 30 + 32 = 62 for the first colour, and 62 + 40 = 102 for
  // the third.
  const uint8_t* q = pixels->Data() + (10 * 300 + 20) * 4;
  EXPECT_EQ(q[1], (120 / 4 + 260 / 8) & 0xFF);
  EXPECT_EQ(q[3], (120 / 4 + 260 / 8 + 40) & 0xFF);
}

// One-sample gray where stored 0 means white: stored 255 must come out 0 and stored 10 as 255 - 10
// = 245, copied into all three colour bytes with byte 0 at 255.
TEST_F(TiffLoaderTest, MinIsWhiteIsInvertedSoZeroIsBlack) {
  TiffRecipe recipe;
  recipe.samples = 1;
  recipe.photometric = PHOTOMETRIC_MINISWHITE;
  recipe.samplesFn = [](int x, int, int) { return x < 150 ? 255 : 10; };
  const std::vector<uint8_t> argb = Decode(Make(recipe), 0);
  ASSERT_EQ(argb.size(), 300u * 250 * 4);
  const uint8_t dark[4] = {255, 0, 0, 0};
  const uint8_t light[4] = {255, 245, 245, 245};
  EXPECT_EQ(std::memcmp(&argb[(10 * 300 + 5) * 4], dark, 4), 0);
  EXPECT_EQ(std::memcmp(&argb[(10 * 300 + 200) * 4], light, 4), 0);
}

TEST_F(TiffLoaderTest, SixteenBitSourcesReduceOrKeepTheirDepth) {
  TiffRecipe recipe;
  recipe.bits = 16;
  recipe.compression = COMPRESSION_LZW;
  // The left half holds 0x1234 plus the channel index, the right half 0xFF00 in every channel.
  recipe.samplesFn = [](int x, int, int c) { return x < 150 ? 0x1234 + c : 0xFF00; };
  const std::string path = Make(recipe);

  // Default 8-bit output keeps about the high byte: 0xFF00 near 0xFF and 0x1234 near 0x12, with
  // one step of slack for dithering.
  const std::vector<uint8_t> eight = Decode(path, 0);
  ASSERT_EQ(eight.size(), 300u * 250 * 4);
  EXPECT_NEAR(eight[(5 * 300 + 200) * 4 + 1], 0xFF, 1);  // dithered down
  EXPECT_NEAR(eight[(5 * 300 + 5) * 4 + 1], 0x12, 1);

  TiffLoader loader;
  ASSERT_TRUE(loader.Open(path));
  // With 16 bits kept and layout 1, pixels are 8 bytes; read as host-order uint16, pixel (3, 7)
  // holds the colours first, 0x1234 and 0x1236 for channels 0 and 2, and the fourth sample at
  // 0xFFFF.
  loader.SetKeep16Bit(1);
  loader.SetPixelLayout(1);
  std::unique_ptr<CI::TImageInfo> info;
  // GetInfo must already report 16 bits per channel before any decode.
  ASSERT_TRUE(loader.GetInfo(false, info));
  EXPECT_EQ(info->bitsPerChannel, 16);
  std::unique_ptr<CI::CImageData> pixels;
  ASSERT_TRUE(loader.DecodeToMemory(pixels));
  ASSERT_EQ(pixels->Length(), 300u * 250 * 8);
  uint16_t rgba[4];
  std::memcpy(rgba, pixels->Data() + (7 * 300 + 3) * 8, 8);
  EXPECT_EQ(rgba[0], 0x1234);
  EXPECT_EQ(rgba[2], 0x1236);
  EXPECT_EQ(rgba[3], 0xFFFF);

  // Halving a 16-bit edge interpolates whole values (byte-wise would not).
  loader.SetMaxSize(150);
  // A limit of 150 halves 300 x 250 to 150 x 125, still at 8 bytes per pixel.
  ASSERT_TRUE(loader.DecodeToMemory(pixels));
  ASSERT_EQ(pixels->Length(), 150u * 125 * 8);
}

TEST_F(TiffLoaderTest, ProfileFromTagForRgbAndSrgbOtherwise) {
  ProfileBytes srgb;
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileSRGB, srgb));
  ProfileBytes adobe;
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileAdobeRGB, adobe));
  const std::string adobeText(adobe.begin(), adobe.end());
  // Makes a file from the recipe and returns its profile bytes, or an empty vector when GetProfile
  // gives none, so a missing profile fails the comparison instead of dereferencing null.
  auto profileOf = [&](TiffRecipe recipe) {
    TiffLoader loader;
    EXPECT_TRUE(loader.Open(Make(recipe)));
    std::unique_ptr<CI::CImageData> profile;
    EXPECT_TRUE(loader.GetProfile(profile));
    return profile ? std::vector<uint8_t>(profile->Data(), profile->Data() + profile->Length())
                   : std::vector<uint8_t>();
  };
  TiffRecipe rgb;
  rgb.icc = adobeText;
  // An RGB file returns its embedded profile byte for byte; a file without one gets the standard
  // sRGB bytes.
  EXPECT_EQ(profileOf(rgb), adobe);
  TiffRecipe plain;
  EXPECT_EQ(profileOf(plain), srgb);
  TiffRecipe gray;
  gray.samples = 1;
  gray.photometric = PHOTOMETRIC_MINISBLACK;
  gray.icc = adobeText;  // not a gray profile: decoding falls back to the plain conversion
  EXPECT_EQ(profileOf(gray), srgb);
  // counter_ - 1 names the gray file just made; its unusable profile must not stop a full-size
  // decode.
  EXPECT_EQ(Decode(dir_.file("t" + std::to_string(counter_ - 1) + ".tif"), 0).size(),
            300u * 250 * 4);
}

// The same pixels are decoded twice, first without a profile and then with the shared CMYK profile
// embedded; the embedded profile must change the result and still yield opaque pixels.
TEST_F(TiffLoaderTest, CmykWithItsProfileIsConvertedToSrgb) {
  const std::string icc =
      testsupport::SharedFixturesDir() + "/icc/printer_cmyk_swop_ghostscript.icc";
  QUILLOT_NEED_SHARED_FIXTURES(icc);
  TiffRecipe recipe;
  recipe.samples = 4;
  recipe.photometric = PHOTOMETRIC_SEPARATED;
  recipe.samplesFn = [](int x, int, int c) { return c == 0 && x < 150 ? 255 : 0; };  // cyan | paper
  const std::vector<uint8_t> plain = Decode(Make(recipe), 0);
  recipe.icc = testsupport::ReadFile(icc);
  const std::vector<uint8_t> managed = Decode(Make(recipe), 0);
  ASSERT_EQ(managed.size(), 300u * 250 * 4);
  const uint8_t* cyan = &managed[(5 * 300 + 10) * 4];
  EXPECT_LT(cyan[1], 90);   // little red
  EXPECT_GT(cyan[3], 150);  // much blue
  EXPECT_EQ(cyan[0], 255);
  EXPECT_NE(managed, plain);  // the profile was used, not the naive formula
}

// Tiled files pass Validate in ValidateTable, yet their decode must fail and return the empty
// vector.
TEST_F(TiffLoaderTest, TiledAndDamagedFilesFailTheDecode) {
  TiffRecipe tiled;
  tiled.tiled = true;
  EXPECT_TRUE(Decode(Make(tiled), 0).empty());

  // A 32767 x 32767 header whose strip data is not in the file.
  loadertest::TiffBytes t;
  // Only 64 bytes of strip data follow this header, far fewer than its size needs; Validate
  // accepts it, and a decode limited to 1000 must still report failure.
  t.Long(256, 32767);
  t.Long(257, 32767);
  t.Short(258, 8);
  t.Short(259, 1);
  t.Short(262, 2);
  t.Short(277, 3);
  t.Long(278, 32767);
  t.Strip(std::string(64, '\x7F'));
  std::string header = t.Build();
  const std::string path = dir_.file("huge.tif");
  testsupport::WriteFile(path, header);
  TiffLoader loader;
  ASSERT_TRUE(loader.Open(path));
  EXPECT_TRUE(loader.Validate());
  loader.SetMaxSize(1000);
  std::unique_ptr<CI::CImageData> pixels;
  EXPECT_FALSE(loader.DecodeToMemory(pixels));

  // Truncated in the middle of the pixel data.
  TiffRecipe recipe;
  const std::string good = Make(recipe);
  const std::string bytes = testsupport::ReadFile(good);
  const std::string cut = dir_.file("cut.tif");
  testsupport::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  // Half a file may still open if its header survives; only when it does must the decode fail.
  TiffLoader truncated;
  if (truncated.Open(cut)) {
    EXPECT_FALSE(truncated.DecodeToMemory(pixels));
  }

  // A missing path and a text file must both fail at Open.
  EXPECT_FALSE(TiffLoader().Open(dir_.file("missing.tif")));
  const std::string text = dir_.file("text.tif");
  testsupport::WriteFile(text, "not a tiff at all");
  EXPECT_FALSE(TiffLoader().Open(text));
}

// A 16-bit gray TIFF written without the SamplesPerPixel tag, which then
// defaults to 1, in either byte order. Row y holds the value 1000 * y.
std::string TiffWithoutSamplesPerPixel(bool bigEndian, uint16_t width, uint16_t height) {
  // Builds the file by hand: put16 emits the low 16 bits of v, low byte first unless big-endian,
  // and put32 emits its two halves in that same byte order.
  std::string out;
  auto put16 = [&](uint32_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    if (bigEndian)
      out.append({b[1], b[0]});
    else
      out.append(b, 2);
  };
  auto put32 = [&](uint32_t v) {
    if (bigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  // Byte-order mark and 42, then offset 8 to the directory, which starts right after this 8-byte
  // header.
  out += bigEndian ? "MM" : "II";
  put16(42);
  put32(8);
  // Each row is {tag, field type, value}; the values for 273 and 279 are filled in below.
  const uint16_t tags[][3] = {{256, 3, width}, {257, 3, height}, {258, 3, 16},     {259, 3, 1},
                              {262, 3, 1},     {273, 4, 0},      {278, 3, height}, {279, 4, 0}};
  const uint32_t count = sizeof tags / sizeof tags[0];
  // Pixels start after the header (8), the entry count (2), eight 12-byte entries and the 4-byte
  // next-directory offset: 8 + 2 + 96 + 4 = 110.
  const uint32_t dataOffset = 8 + 2 + count * 12 + 4;
  put16(count);
  for (const auto& t : tags) {
    put16(t[0]);
    put16(t[1]);
    put32(1);
    uint32_t value = t[2];
    if (t[0] == 273) value = dataOffset;
    // 16-bit samples: for the 220 x 210 test image, 2 * 220 * 210 = 92400 bytes.
    if (t[0] == 279) value = 2u * width * height;
    // Type 3 values take 16 bits and are padded with 16 zero bits, so they fill the start of the
    // 4-byte value field in either byte order.
    if (t[1] == 3) {
      put16(value);
      put16(0);
    } else {
      put32(value);
    }
  }
  // A zero next-directory offset ends the directory chain.
  put32(0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) put16(1000 * y);
  }
  return out;
}

// The EXIF document carries the source depth, from which printing chooses
// 16-bit output.
TEST_F(TiffLoaderTest, ExifDocumentCarriesTheSourceDepth) {
  // Both depths must come through as the text "8" or "16"; GetInfo with true fills info->exif,
  // which is read here.
  for (uint16_t bits : {8, 16}) {
    TiffRecipe recipe;
    recipe.bits = bits;
    TiffLoader loader;
    ASSERT_TRUE(loader.Open(Make(recipe)));
    std::unique_ptr<CI::TImageInfo> info;
    ASSERT_TRUE(loader.GetInfo(true, info));
    EXPECT_EQ(info->exif->GetString(JKEY_EXIF_BITS_PER_COLOR), std::to_string(bits));
  }
}

TEST_F(TiffLoaderTest, MissingSamplesPerPixelMeansOneSample) {
  // Both byte orders must give the same result at 220 x 210, 4 bytes out per pixel.
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const std::string path = dir_.file(bigEndian ? "mm.tif" : "ii.tif");
    testsupport::WriteFile(path, TiffWithoutSamplesPerPixel(bigEndian, 220, 210));
    TiffLoader loader;
    ASSERT_TRUE(loader.Open(path));
    EXPECT_TRUE(loader.Validate());
    std::unique_ptr<CI::CImageData> pixels;
    ASSERT_TRUE(loader.DecodeToMemory(pixels));
    ASSERT_EQ(pixels->Length(), 220u * 210u * 4u);
    // Row 50 holds 50000 of 65535, about 195 in 8 bits, and is gray.
    const uint8_t* p = pixels->Data() + 50u * 220u * 4u;
    // 50000 * 255 / 65535 is about 194.5, hence 195 with a margin of 2.
    EXPECT_NEAR(p[1], 195, 2);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_EQ(p[2], p[3]);
  }
  // When present, the shared 16-bit gray file must open, validate and decode.
  const std::string shared = testsupport::SharedFixturesDir() + "/tiff/gray16_ii.tif";
  if (testsupport::SharedFixtureAvailable(shared)) {
    TiffLoader loader;
    std::unique_ptr<CI::CImageData> pixels;
    EXPECT_TRUE(loader.Open(shared) && loader.Validate() && loader.DecodeToMemory(pixels));
  }
}

// Each listed shared file that exists is opened, described, validated and decoded at a limit of
// 256; success of that chain must match the flag, so each broken file has to fail at some step.
TEST_F(TiffLoaderTest, SharedFixturesOpenValidateAndDecodeOrFailCleanly) {
  const std::string root = testsupport::SharedFixturesDir();
  QUILLOT_NEED_SHARED_FIXTURES(root + "/tiff");
  struct Expect {
    const char* file;
    bool decodes;
  };
  for (const Expect& e :
       {Expect{"tiff/gray16_ii.tif", true}, Expect{"tiff/rgb8_lzw_800x519.tiff", true},
        Expect{"tiff/rgb8_lzw_kodim07.tif", true}, Expect{"tiff/rgba8_lzw_transparency.tif", true},
        Expect{"broken/tiff/bug780269.tif", false},
        Expect{"broken/tiff/checkit_minimal_IFD_65355_tags.tif", false},
        Expect{"broken/tiff/checkit_minimal_IFD_incomplete.tif", false},
        Expect{"broken/tiff/checkit_minimal_IFD_with_endless_loop.tif", false},
        Expect{"broken/tiff/checkit_minimal_exifidf_offset_is_zero.tiff", false}}) {
    const std::string path = root + "/" + e.file;
    // Missing files are skipped one at a time.
    if (!testsupport::PathExists(path)) continue;
    TiffLoader loader;
    std::unique_ptr<CI::TImageInfo> info;
    std::unique_ptr<CI::CImageData> pixels;
    bool ok = loader.Open(path);
    // GetInfo's result is ignored: it runs on every opened file, broken ones included, before the
    // decode.
    if (ok) loader.GetInfo(true, info);
    loader.SetMaxSize(256);
    ok = ok && loader.Validate() && loader.DecodeToMemory(pixels);
    EXPECT_EQ(ok, e.decodes) << e.file;
  }
}

}  // namespace
