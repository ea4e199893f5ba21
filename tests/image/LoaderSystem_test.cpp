// OSDependImageLoader over the system codec library: validation limits,
// scaled decoding to ARGB/RGBA, profile choice and the reduced EXIF document.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include <cstdio>
#include <cstring>

#include "engine/color/ICMProfile.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "engine/image/CImageData.h"
#include "engine/image/OSDependImageLoader.h"
#include "engine/image/TImageInfo.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

// One synthetic image for WriteCodecImage; the defaults give a 400 x 300 three-band image with no
// resolution, profile or EXIF tag.
struct PngRecipe {
  int width = 400;
  int height = 300;
  int bands = 3;
  double dpi = 0;  // 0: leave the codec's default
  std::vector<uint8_t> icc;
  std::string exifColorSpace;  // value of the EXIF ColorSpace tag, if any
};

// Writes a PNG (or, by suffix, another codec format) with a left-right
// gradient in band 0 and constants in the others.
bool WriteCodecImage(const std::string& path, const PngRecipe& recipe) {
  // Initialisation runs on every write, and a nonzero result fails the write before any pixel is
  // built.
  if (VIPS_INIT("test") != 0) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(recipe.width) * recipe.height * recipe.bands);
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * recipe.width + x) * recipe.bands];
      for (int b = 0; b < recipe.bands; ++b) {
        // Band 0 runs from 0 at x 0 to 255 at the last column; band b holds 40*b, so green 40,
        // blue 80 and a fourth, alpha band 120.
        p[b] = static_cast<uint8_t>(b == 0 ? x * 255 / (recipe.width - 1) : 40 * b);
      }
    }
  }
  VipsImage* image = vips_image_new_from_memory_copy(
      pixels.data(), pixels.size(), recipe.width, recipe.height, recipe.bands, VIPS_FORMAT_UCHAR);
  if (!image) return false;
  image->Type = recipe.bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  // libvips keeps resolution in pixels per millimetre, so 300 dpi is stored as about 11.81.
  if (recipe.dpi > 0) image->Xres = image->Yres = recipe.dpi / 25.4;
  if (!recipe.icc.empty()) {
    vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, recipe.icc.data(), recipe.icc.size());
  }
  if (!recipe.exifColorSpace.empty()) {
    // Named as libvips names EXIF fields, so savers that write EXIF emit the ColorSpace tag from
    // this string.
    vips_image_set_string(image, "exif-ifd2-ColorSpace", recipe.exifColorSpace.c_str());
  }
  // The output format follows the suffix of path, which is how .webp files come from the same
  // recipe; the image is released whatever the result.
  const int result = vips_image_write_to_file(image, path.c_str(), nullptr);
  g_object_unref(image);
  return result == 0;
}

class SystemLoaderTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const PngRecipe& recipe) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(WriteCodecImage(path, recipe)) << name;
    return path;
  }
  // Uses a fresh loader and returns the profile bytes, or an empty vector when no profile object
  // comes back.
  static std::vector<uint8_t> ProfileOf(const std::string& path) {
    OSDependImageLoader loader;
    EXPECT_TRUE(loader.Open(path));
    std::unique_ptr<CI::CImageData> profile;
    EXPECT_TRUE(loader.GetProfile(profile));
    return profile ? std::vector<uint8_t>(profile->Data(), profile->Data() + profile->Length())
                   : std::vector<uint8_t>();
  }
  testsupport::TempDir dir_;
};

TEST_F(SystemLoaderTest, ValidateHasTheLowerUpperLimit) {
  struct Case {
    int w, h;
    bool valid;
  };
  // Only the width varies: 300 and 10000 pass, while 199 and 10001 fail.
  for (const Case& c : {Case{10001, 300, false}, Case{10000, 300, true}, Case{300, 300, true},
                        Case{199, 300, false}}) {
    PngRecipe recipe;
    recipe.width = c.w;
    recipe.height = c.h;
    OSDependImageLoader loader;
    ASSERT_TRUE(loader.Open(Make("v.png", recipe)));
    EXPECT_EQ(loader.Validate(), c.valid) << c.w << "x" << c.h;
  }
}

TEST_F(SystemLoaderTest, DecodesScaledToBothLayouts) {
  const std::string path = Make("rgb.png", PngRecipe());
  OSDependImageLoader loader;
  ASSERT_TRUE(loader.Open(path));
  ASSERT_TRUE(loader.Validate());
  // A maximum of 200 halves the 400 x 300 source to 200 x 150 at four bytes per pixel; row 75 is
  // the middle output row.
  loader.SetMaxSize(200);
  std::unique_ptr<CI::CImageData> argb;
  ASSERT_TRUE(loader.DecodeToMemory(argb));
  ASSERT_EQ(argb->Length(), 200u * 150 * 4);
  const uint8_t* left = argb->Data() + (75 * 200 + 0) * 4;
  const uint8_t* right = argb->Data() + (75 * 200 + 199) * 4;
  // ARGB order: byte 0 is alpha, byte 1 red follows the band 0 gradient, and bytes 2 and 3 hold 40
  // and 80, within a tolerance for resampling.
  EXPECT_EQ(left[0], 255);
  EXPECT_LT(left[1], 8);
  EXPECT_GT(right[1], 247);
  EXPECT_NEAR(left[2], 40, 2);
  EXPECT_NEAR(left[3], 80, 2);

  // The layout set before Close still applies after reopening, and a maximum of 0 decodes the full
  // 400 x 300; bytes are RGBA, so red is byte 0 and alpha byte 3.
  loader.SetPixelLayout(1);
  loader.Close();
  ASSERT_TRUE(loader.Open(path));
  loader.SetMaxSize(0);
  const std::string raw = dir_.file("rgb.raw");
  ASSERT_TRUE(loader.DecodeToRawFile(raw));
  const std::string bytes = testsupport::ReadFile(raw);
  ASSERT_EQ(bytes.size(), 400u * 300 * 4);
  EXPECT_EQ(static_cast<uint8_t>(bytes[(10 * 400 + 399) * 4]), 255);      // red
  EXPECT_EQ(static_cast<uint8_t>(bytes[(10 * 400 + 399) * 4 + 2]), 80);   // blue
  EXPECT_EQ(static_cast<uint8_t>(bytes[(10 * 400 + 399) * 4 + 3]), 255);  // alpha

  // A region at full size.
  loader.SetPixelLayout(0);
  // The maximum is still 0, so the 200 x 200 region is copied unscaled and its first red sample is
  // source column 100, 25500/399 truncated to 63.
  loader.SetRegion({100, 50, 300, 250});
  std::unique_ptr<CI::CImageData> part;
  ASSERT_TRUE(loader.DecodeToMemory(part));
  ASSERT_EQ(part->Length(), 200u * 200 * 4);
  EXPECT_EQ(part->Data()[1], 100 * 255 / 399);
}

TEST_F(SystemLoaderTest, GrayAndAlphaSources) {
  PngRecipe gray;
  gray.bands = 1;
  OSDependImageLoader loader;
  ASSERT_TRUE(loader.Open(Make("gray.png", gray)));
  std::unique_ptr<CI::CImageData> pixels;
  ASSERT_TRUE(loader.DecodeToMemory(pixels));
  // A one-band source is copied into all three colour bytes, so red, green and blue agree.
  const uint8_t* p = pixels->Data() + (20 * 400 + 200) * 4;
  EXPECT_EQ(p[1], p[2]);
  EXPECT_EQ(p[2], p[3]);

  PngRecipe alpha;
  alpha.bands = 4;
  ASSERT_TRUE(loader.Open(Make("alpha.png", alpha)));
  ASSERT_TRUE(loader.DecodeToMemory(pixels));
  // Alpha 120 over white: opaque, G 40 -> 154 and B 80 -> 173 (ARGB order).
  EXPECT_EQ(pixels->Data()[0], 255);
  // The expected values fit c*120/255 + 135: green 40 gives about 153.8 and blue 80 about 172.6.
  EXPECT_NEAR(pixels->Data()[2], 154, 1);
  EXPECT_NEAR(pixels->Data()[3], 173, 1);
}

TEST_F(SystemLoaderTest, ProfileFromColourContextOrExifColourSpace) {
  ProfileBytes srgb;
  ProfileBytes adobe;
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileSRGB, srgb));
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileAdobeRGB, adobe));

  PngRecipe embedded;
  // An embedded profile comes back byte for byte; an image with neither profile nor EXIF tag
  // reports sRGB.
  embedded.icc = adobe;
  EXPECT_EQ(ProfileOf(Make("icc.png", embedded)), adobe);
  EXPECT_EQ(ProfileOf(Make("plain.png", PngRecipe())), srgb);

  // The EXIF colour space is read where the codec writes EXIF.
  PngRecipe adobeTag;
  // ColorSpace 2 yields Adobe RGB, while 65535 falls back to sRGB, as the two expectations show.
  adobeTag.exifColorSpace = "2";
  EXPECT_EQ(ProfileOf(Make("adobe.webp", adobeTag)), adobe);
  PngRecipe uncalibrated;
  uncalibrated.exifColorSpace = "65535";
  EXPECT_EQ(ProfileOf(Make("uncal.webp", uncalibrated)), srgb);

  // A gray image with its own profile is converted, so it reports sRGB.
  PngRecipe gray;
  gray.bands = 1;
  gray.icc = adobe;
  const std::string grayPath = dir_.file("gray-icc.png");
  // Checked only when the codec manages to write this combination, so a refused write skips the
  // expectation.
  if (WriteCodecImage(grayPath, gray)) {
    EXPECT_EQ(ProfileOf(grayPath), srgb);
  }
}

TEST_F(SystemLoaderTest, ReducedExifDocument) {
  PngRecipe recipe;
  recipe.dpi = 300;
  OSDependImageLoader loader;
  ASSERT_TRUE(loader.Open(Make("dpi.png", recipe)));
  // A maximum of 100 quarters the source, so info reports the 100 x 75 output while the EXIF
  // entries keep the source's 400 x 300.
  loader.SetMaxSize(100);
  std::unique_ptr<CI::TImageInfo> info;
  ASSERT_TRUE(loader.GetInfo(true, info));
  EXPECT_EQ(info->width, 100);
  EXPECT_EQ(info->height, 75);
  ASSERT_TRUE(info->exif);
  // Exactly five keys; the dpi returns as 300 after its trip through pixels per millimetre.
  EXPECT_EQ(info->exif->MemberCount(), 5u);
  EXPECT_EQ(info->exif->GetString(JKEY_EXIF_BITS_PER_COLOR), "8");
  EXPECT_EQ(info->exif->GetString(JKEY_EXIF_PIXEL_WIDTH), "400");
  EXPECT_EQ(info->exif->GetString(JKEY_EXIF_PIXEL_HEIGHT), "300");
  EXPECT_EQ(info->exif->GetString(JKEY_EXIF_DPI_WIDTH), "300");
  EXPECT_EQ(info->exif->GetString(JKEY_EXIF_DPI_HEIGHT), "300");
}

TEST_F(SystemLoaderTest, AFileReplacedUnderTheSameNameIsReadAfresh) {
  const std::string path = Make("same.png", PngRecipe());
  {
    // This loader is destroyed before the file is rewritten, so the Open below sees only the new
    // file.
    OSDependImageLoader loader;
    ASSERT_TRUE(loader.Open(path));
    std::unique_ptr<CI::CImageData> pixels;
    ASSERT_TRUE(loader.DecodeToMemory(pixels));
  }
  PngRecipe other;
  other.width = 250;
  other.height = 260;
  // Same path, new size: the 250 x 260 size and buffer show that nothing from the first decode is
  // reused.
  Make("same.png", other);
  OSDependImageLoader loader;
  ASSERT_TRUE(loader.Open(path));
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(loader.GetSize(w, h));
  EXPECT_EQ(w, 250);
  std::unique_ptr<CI::CImageData> pixels;
  ASSERT_TRUE(loader.DecodeToMemory(pixels));
  EXPECT_EQ(pixels->Length(), 250u * 260 * 4);
}

TEST_F(SystemLoaderTest, DamagedAndHostileFiles) {
  const std::string good = Make("good.png", PngRecipe());
  const std::string bytes = testsupport::ReadFile(good);
  const std::string cut = dir_.file("cut.png");
  // Only the first half survives, so the header may still open and the decode is what has to fail.
  testsupport::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  OSDependImageLoader loader;
  if (loader.Open(cut)) {
    std::unique_ptr<CI::CImageData> pixels;
    EXPECT_FALSE(loader.DecodeToMemory(pixels));
  }
  // A header claiming 100000 x 100000 pixels fails validation before any
  // pixel is decoded.
  std::string bomb = bytes;
  const size_t ihdr = bomb.find("IHDR");
  ASSERT_NE(ihdr, std::string::npos);
  // Width and height are big-endian four-byte fields right after the IHDR type; the chunk CRC is
  // left unchanged, so Open may refuse first, hence Validate is checked only after a successful
  // Open.
  const char huge[4] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
  std::memcpy(&bomb[ihdr + 4], huge, 4);
  std::memcpy(&bomb[ihdr + 8], huge, 4);
  const std::string bombPath = dir_.file("bomb.png");
  testsupport::WriteFile(bombPath, bomb);
  OSDependImageLoader bombLoader;
  if (bombLoader.Open(bombPath)) {
    EXPECT_FALSE(bombLoader.Validate());
  }

  // A path with no file and a zero-length file are both refused at Open.
  EXPECT_FALSE(OSDependImageLoader().Open(dir_.file("missing.png")));
  const std::string empty = dir_.file("empty.png");
  testsupport::WriteFile(empty, "");
  EXPECT_FALSE(OSDependImageLoader().Open(empty));
}

// Reflected CRC-32 with polynomial 0xEDB88320, started at all ones and complemented, as PNG chunk
// CRCs use; 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied without a branch.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Pixel data the codec cannot fully trust is refused; a file in a format
// that is not a photograph is not opened, whatever its name.
TEST_F(SystemLoaderTest, DamagedPixelDataAndNonPhotographsAreRefused) {
  std::string png = testsupport::ReadFile(Make("good.png", PngRecipe()));
  // Break the compressed stream's checksum (the last four bytes of the image
  // data) but keep the chunk's own CRC valid, as in files damaged before
  // they were wrapped.
  const size_t idat = png.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // The chunk length is the big-endian word just before the type, and data starts at idat + 4.
  const uint32_t length =
      (static_cast<uint8_t>(png[idat - 4]) << 24) | (static_cast<uint8_t>(png[idat - 3]) << 16) |
      (static_cast<uint8_t>(png[idat - 2]) << 8) | static_cast<uint8_t>(png[idat - 1]);
  // Flips bits in the last data byte of the first IDAT chunk, then recomputes the CRC over type
  // and data and stores it big-endian, so only the compressed stream disagrees.
  png[idat + 4 + length - 1] ^= 0x5A;
  const uint32_t crc = Crc32(png.substr(idat, 4 + length));
  for (int i = 0; i < 4; ++i) png[idat + 4 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
  const std::string damaged = dir_.file("adler.png");
  testsupport::WriteFile(damaged, png);

  std::vector<std::string> refused = {damaged};
  const std::string shared = testsupport::SharedFixturesDir() + "/broken/png/go_invalid-zlib.png";
  if (testsupport::SharedFixtureAvailable(shared)) refused.push_back(shared);
  for (const std::string& path : refused) {
    OSDependImageLoader loader;
    std::unique_ptr<CI::CImageData> pixels;
    // The calls short-circuit, so the expectation holds when any of Open, Validate or
    // DecodeToMemory refuses the file.
    EXPECT_FALSE(loader.Open(path) && loader.Validate() && loader.DecodeToMemory(pixels)) << path;
  }

  // The library's own format under a photograph's name.
  ASSERT_EQ(VIPS_INIT("test"), 0);
  // The temporary string lives to the end of this statement and its bytes are copied; 300 x 300
  // passes the size limits above, so any refusal comes from the format.
  VipsImage* image = vips_image_new_from_memory_copy(std::string(300 * 300, 'x').data(), 300 * 300,
                                                     300, 300, 1, VIPS_FORMAT_UCHAR);
  ASSERT_NE(image, nullptr);
  const std::string native = dir_.file("native.v");
  ASSERT_EQ(vips_image_write_to_file(image, native.c_str(), nullptr), 0);
  g_object_unref(image);
  const std::string disguised = dir_.file("native.png");
  ASSERT_EQ(std::rename(native.c_str(), disguised.c_str()), 0);
  EXPECT_FALSE(OSDependImageLoader().Open(disguised));
}

}  // namespace
