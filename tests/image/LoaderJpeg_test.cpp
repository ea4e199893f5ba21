// JpegLoader: validation, band decoding against plain libjpeg, DCT scaling,
// ICC reassembly, CMYK and gray sources, damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/color/ICMProfile.h"
#include "engine/image/CImageData.h"
#include "engine/image/JpegLoader.h"
#include "engine/image/TImageInfo.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using loadertest::JpegRecipe;
using loadertest::WriteJpeg;

// Shared helpers for the JPEG tests: Make writes a recipe into the fixture's temporary folder,
// Decode runs a JpegLoader with the given settings, and ReferenceArgb turns a plain libjpeg decode
// into the same ARGB layout, so results can be compared byte for byte.
class JpegLoaderTest : public ::testing::Test {
 protected:
  // A write failure is only recorded, and the path is still returned, so the test goes on and
  // fails later at Open. Loops reuse one name, and each call overwrites the previous file.
  std::string Make(const std::string& name, const JpegRecipe& recipe) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(WriteJpeg(path, recipe));
    return path;
  }
  // Returns an empty vector when the decode fails, which is how callers tell a refused file. A
  // failed Open is only an expectation: the decode still runs on the unopened loader and then
  // returns false. Layout 0 gives ARGB and 1 gives RGBA; the region is applied only when one is
  // passed.
  std::vector<uint8_t> Decode(const std::string& path, int32_t maxSize, int32_t layout = 0,
                              const LoaderRegion* region = nullptr) {
    JpegLoader loader;
    EXPECT_TRUE(loader.Open(path));
    loader.SetMaxSize(maxSize);
    loader.SetPixelLayout(layout);
    if (region) loader.SetRegion(*region);
    std::unique_ptr<CI::CImageData> pixels;
    if (!loader.DecodeToMemory(pixels)) return {};
    return std::vector<uint8_t>(pixels->Data(), pixels->Data() + pixels->Length());
  }
  // Reference pixels of plain libjpeg at 1/denominator as ARGB.
  std::vector<uint8_t> ReferenceArgb(const std::string& path, int denominator, int& w, int& h) {
    // Filled with the reference decode's component count. A gray source (1) repeats its single
    // sample in all three colour channels; otherwise channels 0 to 2 are read from a stride of
    // components bytes.
    int components = 0;
    std::vector<uint8_t> rgb = loadertest::ReferenceDecode(path, denominator, w, h, components);
    std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      // Alpha comes first in ARGB and is always opaque, since JPEG carries none.
      argb[i * 4] = 255;
      for (int c = 0; c < 3; ++c)
        argb[i * 4 + 1 + c] = rgb[i * components + (components == 1 ? 0 : c)];
    }
    return argb;
  }
  testsupport::TempDir dir_;
};

// Each side is tried just below and at the 200 lower bound. 199x3000 is refused although it is
// tall, so both dimensions are checked. 32767 wide is still accepted. Flat grey at quality 50
// keeps the files small.
TEST_F(JpegLoaderTest, ValidateChecksBothSides) {
  struct Case {
    int w, h;
    bool valid;
  };
  for (const Case& c : {Case{199, 3000, false}, Case{200, 200, true}, Case{150, 150, false},
                        Case{32767, 200, true}, Case{3000, 199, false}}) {
    JpegRecipe recipe;
    recipe.width = c.w;
    recipe.height = c.h;
    recipe.quality = 50;
    recipe.samples = [](int, int, int) { return 128; };
    const std::string path = Make("v.jpg", recipe);
    JpegLoader loader;
    ASSERT_TRUE(loader.Open(path));
    EXPECT_EQ(loader.Validate(), c.valid) << c.w << "x" << c.h;
  }
}

// The PNG signature under a .jpg suffix is refused, so the content decides, not the name. After a
// failed Open, every query and decode reports false instead of touching a decoder.
TEST_F(JpegLoaderTest, OpenRefusesWhatIsNotAJpeg) {
  const std::string png = dir_.file("really-a-png.jpg");
  testsupport::WriteFile(png, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
  JpegLoader loader;
  EXPECT_FALSE(loader.Open(png));
  EXPECT_FALSE(loader.Open(dir_.file("missing.jpg")));
  EXPECT_FALSE(loader.IsOpen());
  int32_t w = 0;
  int32_t h = 0;
  std::unique_ptr<CI::TImageInfo> info;
  std::unique_ptr<CI::CImageData> pixels;
  EXPECT_FALSE(loader.GetSize(w, h));
  EXPECT_FALSE(loader.GetInfo(false, info));
  EXPECT_FALSE(loader.DecodeToMemory(pixels));
  EXPECT_FALSE(loader.DecodeToRawFile(dir_.file("out.raw")));
}

// A max size of 0 means full size, which is why it is compared with the reference at denominator
// 1.
TEST_F(JpegLoaderTest, FullSizeBandsMatchPlainLibjpeg) {
  JpegRecipe recipe;
  recipe.width = 350;
  recipe.height = 330;  // four bands of 100, 100, 100 and 30 rows
  const std::string path = Make("full.jpg", recipe);
  int w = 0;
  int h = 0;
  const std::vector<uint8_t> reference = ReferenceArgb(path, 1, w, h);
  EXPECT_EQ(Decode(path, 0), reference);

  // RGBA layout carries the same samples in the other order.
  const std::vector<uint8_t> rgba = Decode(path, 0, 1);
  ASSERT_EQ(rgba.size(), reference.size());
  // Only red, blue and alpha are checked. Red sits at offset 0 in RGBA and at 1 in ARGB; blue sits
  // at 2 and at 3.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(rgba[i + 3], 255);
    ASSERT_EQ(rgba[i], reference[i + 1]);
    ASSERT_EQ(rgba[i + 2], reference[i + 3]);
  }

  // A raw file gets the same bytes; a second decode on the same loader too;
  // GetInfo still reads the markers after decoding.
  JpegLoader loader;
  ASSERT_TRUE(loader.Open(path));
  const std::string raw = dir_.file("full.raw");
  ASSERT_TRUE(loader.DecodeToRawFile(raw));
  std::unique_ptr<CI::CImageData> again;
  ASSERT_TRUE(loader.DecodeToMemory(again));
  EXPECT_EQ(std::vector<uint8_t>(again->Data(), again->Data() + again->Length()), reference);
  std::unique_ptr<CI::TImageInfo> info;
  ASSERT_TRUE(loader.GetInfo(true, info));
  EXPECT_EQ(info->width, 350);
  EXPECT_EQ(info->exif->GetString("JKEY_EXIF_PIXEL_WIDTH"), "350");
  const std::string bytes = testsupport::ReadFile(raw);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), reference);
}

TEST_F(JpegLoaderTest, RegionIsTheCropOfTheFullDecode) {
  JpegRecipe recipe;
  recipe.width = 300;
  recipe.height = 260;
  const std::string path = Make("region.jpg", recipe);
  int w = 0;
  int h = 0;
  const std::vector<uint8_t> full = ReferenceArgb(path, 1, w, h);
  // Left, top, right and bottom with the right and bottom edges exclusive: 237-37 = 200 columns
  // and 250-120 = 130 rows.
  const LoaderRegion region{37, 120, 237, 250};
  const std::vector<uint8_t> part = Decode(path, 0, 0, &region);
  ASSERT_EQ(part.size(), 200u * 130 * 4);
  for (int y = 0; y < 130; ++y) {
    // Each cropped row is 200*4 = 800 bytes. It must equal full row y+120, starting at column 37.
    ASSERT_TRUE(std::equal(part.begin() + y * 800, part.begin() + (y + 1) * 800,
                           full.begin() + ((y + 120) * w + 37) * 4))
        << "row " << y;
  }
}

// A 1200x800 image with max size 300 gives a factor of 4, a power of two. libjpeg's 1/4 DCT
// scaling alone then yields exactly the reference, 300x200.
TEST_F(JpegLoaderTest, DctScalingAloneWhenTheFactorIsAPowerOfTwo) {
  JpegRecipe recipe;
  recipe.width = 1200;
  recipe.height = 800;
  const std::string path = Make("quarter.jpg", recipe);
  int w = 0;
  int h = 0;
  const std::vector<uint8_t> reference = ReferenceArgb(path, 4, w, h);
  ASSERT_EQ(w, 300);
  EXPECT_EQ(Decode(path, 300), reference);

  // A factor of 16 asks libjpeg for 1/16, which it gives as 1/8; the
  // remaining factor 2 then picks every other pixel of the 1/8 decode.
  const std::vector<uint8_t> eighth = ReferenceArgb(path, 8, w, h);
  ASSERT_EQ(w, 150);
  // 1200/75 = 16. The 1/8 decode is 150x100, and taking every other pixel gives 75x50.
  const std::vector<uint8_t> sixteenth = Decode(path, 75);
  ASSERT_EQ(sixteenth.size(), 75u * 50 * 4);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 75; ++x) {
      // Output pixel (x, y) must be pixel (2x, 2y) of the 1/8 decode, whose rows are 150 pixels
      // wide.
      ASSERT_EQ(std::memcmp(&sixteenth[(y * 75 + x) * 4], &eighth[(2 * y * 150 + 2 * x) * 4], 4), 0)
          << x << "," << y;
    }
  }
}

TEST_F(JpegLoaderTest, DctScalingThenBandResampling) {
  JpegRecipe recipe;
  recipe.width = 1200;
  recipe.height = 800;
  // A slow, smooth gradient keeps differences between resampling methods small, so a tolerance of
  // 4 is meaningful.
  recipe.samples = [](int x, int y, int c) { return x / 8 + y / 16 + c * 10; };
  const std::string path = Make("sixth.jpg", recipe);
  JpegLoader loader;
  ASSERT_TRUE(loader.Open(path));
  // 1200/200 = 6. The 1/4 decode gives 300x200, and resampling reduces that by 1.5 to 200 x 133
  // (800/6 = 133.3, truncated).
  loader.SetMaxSize(200);  // factor 6: libjpeg 1/4, then 1.5 by resampling
  std::unique_ptr<CI::TImageInfo> info;
  ASSERT_TRUE(loader.GetInfo(false, info));
  EXPECT_EQ(info->width, 200);
  EXPECT_EQ(info->height, 133);

  // Compare with one global bilinear reduction of the 1/4 decode: bands
  // restart their vertical mapping, so rows may differ slightly, never much.
  int w = 0;
  int h = 0;
  const std::vector<uint8_t> quarter = ReferenceArgb(path, 4, w, h);
  const std::vector<uint8_t> pixels = Decode(path, 200);
  ASSERT_EQ(pixels.size(), 200u * 133 * 4);
  int worst = 0;
  for (int y = 0; y < 133; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The nearest source pixel at x*1.5, clamped to the last column, stands in for the bilinear
      // result.
      const int sx = std::min(w - 1, static_cast<int>(x * 1.5));
      const int sy = std::min(h - 1, static_cast<int>(y * 1.5));
      for (int c = 1; c < 4; ++c) {
        const int d = std::abs(pixels[(y * 200 + x) * 4 + c] - quarter[(sy * w + sx) * 4 + c]);
        worst = std::max(worst, d);
      }
    }
  }
  EXPECT_LE(worst, 4);
}

// Builds an APP2 payload: the 12-byte NUL-terminated identifier, a one-byte sequence number, a
// one-byte chunk count, then the profile bytes. The cases expect sequence numbers to start at 1.
std::string IccChunk(int sequence, int count, const std::string& payload) {
  return std::string("ICC_PROFILE\0", 12) + static_cast<char>(sequence) + static_cast<char>(count) +
         payload;
}

TEST_F(JpegLoaderTest, IccProfileReassemblyAndItsFailures) {
  ProfileBytes srgb;
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileSRGB, srgb));
  const std::string srgbText(srgb.begin(), srgb.end());
  // The embedded profile is split in three; sRGB stands in when it is unusable.
  ProfileBytes adobe;
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileAdobeRGB, adobe));
  const std::string adobeText(adobe.begin(), adobe.end());
  // The third chunk takes everything after 2*third, so the three pieces join back to the whole
  // profile whatever its size modulo 3.
  const size_t third = adobeText.size() / 3;
  const std::string a = adobeText.substr(0, third);
  const std::string b = adobeText.substr(third, third);
  const std::string c3 = adobeText.substr(2 * third);
  constexpr int kApp2 = JPEG_APP0 + 2;
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> markers;
    std::string expected;
  };
  // Only the complete set, even in the wrong order, reassembles. A gap, mismatched counts, a
  // repeat, sequence 0, a non-RGB or empty payload, and a non-ICC APP2 all give sRGB.
  const Case cases[] = {
      {"out of order",
       {{kApp2, IccChunk(2, 3, b)}, {kApp2, IccChunk(3, 3, c3)}, {kApp2, IccChunk(1, 3, a)}},
       adobeText},
      {"second missing", {{kApp2, IccChunk(1, 3, a)}, {kApp2, IccChunk(3, 3, c3)}}, srgbText},
      {"counts differ", {{kApp2, IccChunk(1, 2, a)}, {kApp2, IccChunk(2, 3, c3)}}, srgbText},
      {"repeated", {{kApp2, IccChunk(1, 2, a)}, {kApp2, IccChunk(1, 2, a)}}, srgbText},
      {"number zero", {{kApp2, IccChunk(0, 1, adobeText)}}, srgbText},
      {"not an RGB profile", {{kApp2, IccChunk(1, 1, "AAAABBBCC")}}, srgbText},
      {"no payload", {{kApp2, IccChunk(1, 1, "")}}, srgbText},
      {"other APP2", {{kApp2, std::string("MPF\0xxxxxxxxxxxxx", 17)}}, srgbText},
  };
  for (const Case& c : cases) {
    JpegRecipe recipe;
    recipe.markers = c.markers;
    const std::string path = Make("icc.jpg", recipe);
    JpegLoader loader;
    ASSERT_TRUE(loader.Open(path));
    std::unique_ptr<CI::CImageData> profile;
    ASSERT_TRUE(loader.GetProfile(profile)) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(profile->Data()), profile->Length()),
              c.expected)
        << c.name;
  }
}

TEST_F(JpegLoaderTest, InvertedCmykDecodesToPositiveColoursAndReportsSrgb) {
  // Cyan ink on the left half, black ink on the right, stored inverted as
  // CMYK JPEGs are.
  JpegRecipe recipe;
  // Four components marked CMYK; the recipe's default size is 320x240, as the size check below
  // confirms.
  recipe.components = 4;
  recipe.inSpace = JCS_CMYK;
  recipe.samples = [](int x, int, int c) {
    const int ink[2][4] = {{255, 0, 0, 0}, {0, 0, 0, 255}};
    // Ink 255 is stored as 0. Columns below 160 are pure cyan and the rest pure black.
    return 255 - ink[x < 160 ? 0 : 1][c];
  };
  recipe.markers = {{JPEG_APP0 + 2, IccChunk(1, 1, "not really a CMYK profile")}};
  const std::string path = Make("cmyk.jpg", recipe);
  const std::vector<uint8_t> argb = Decode(path, 0);
  ASSERT_EQ(argb.size(), 320u * 240 * 4);
  // (40, 100) lies in the cyan half and (280, 100) in the black half. Cyan must come out with low
  // red and high green and blue.
  const uint8_t* cyan = &argb[(100 * 320 + 40) * 4];
  const uint8_t* black = &argb[(100 * 320 + 280) * 4];
  EXPECT_LT(cyan[1], 40);
  EXPECT_GT(cyan[2], 215);
  EXPECT_GT(cyan[3], 215);
  EXPECT_LT(black[1] + black[2] + black[3], 60);

  ProfileBytes srgb;
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileSRGB, srgb));
  JpegLoader loader;
  ASSERT_TRUE(loader.Open(path));
  ASSERT_TRUE(loader.Validate());
  std::unique_ptr<CI::CImageData> profile;
  // The embedded profile claims CMYK data but the output is RGB, so the reported profile is sRGB
  // instead.
  ASSERT_TRUE(loader.GetProfile(profile));
  EXPECT_EQ(std::vector<uint8_t>(profile->Data(), profile->Data() + profile->Length()), srgb);
}

TEST_F(JpegLoaderTest, GrayDecodesToEqualChannels) {
  JpegRecipe recipe;
  recipe.components = 1;
  recipe.inSpace = JCS_GRAYSCALE;
  const std::string path = Make("gray.jpg", recipe);
  int w = 0;
  int h = 0;
  const std::vector<uint8_t> reference = ReferenceArgb(path, 1, w, h);
  EXPECT_EQ(Decode(path, 0), reference);
}

TEST_F(JpegLoaderTest, DamagedFilesFailWithoutCrashing) {
  JpegRecipe recipe;
  recipe.width = 400;
  recipe.height = 400;
  recipe.quality = 90;
  const std::string good = Make("good.jpg", recipe);
  const std::string bytes = testsupport::ReadFile(good);

  // Cut in the middle of the scan: libjpeg would pad with gray and succeed.
  const std::string truncated = dir_.file("truncated.jpg");
  // Keeping 60% of the bytes cuts into the entropy data. Both the full-size path and the reduced
  // path (max 100) must refuse it.
  testsupport::WriteFile(truncated, bytes.substr(0, bytes.size() * 6 / 10));
  EXPECT_TRUE(Decode(truncated, 0).empty());
  EXPECT_TRUE(Decode(truncated, 100).empty());

  // Only the end marker missing: every row is there.
  const std::string noEoi = dir_.file("no-eoi.jpg");
  // Drops the final two bytes, the end-of-image marker, and nothing else.
  testsupport::WriteFile(noEoi, bytes.substr(0, bytes.size() - 2));
  EXPECT_EQ(Decode(noEoi, 0), Decode(good, 0));

  // The frame header claims 4000 rows the data does not hold.
  std::string lying = bytes;
  // The search starts after the two-byte start marker. After the SOF0 marker come a 2-byte length
  // and a 1-byte precision, so the height sits at offsets 5 and 6, big-endian: 4000 gives 15 and
  // 160.
  const size_t sof = lying.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  lying[sof + 5] = static_cast<char>(4000 >> 8);
  lying[sof + 6] = static_cast<char>(4000 & 0xFF);
  const std::string lyingPath = dir_.file("lying.jpg");
  testsupport::WriteFile(lyingPath, lying);
  JpegLoader loader;
  ASSERT_TRUE(loader.Open(lyingPath));
  // Validate passes because only the header is read, and it claims a valid size; the decode itself
  // has to notice the missing rows.
  EXPECT_TRUE(loader.Validate());
  std::unique_ptr<CI::CImageData> pixels;
  EXPECT_FALSE(loader.DecodeToMemory(pixels));
  EXPECT_FALSE(loader.DecodeToRawFile(dir_.file("lying.raw")));
  // The loader stays usable after a failed decode.
  std::unique_ptr<CI::TImageInfo> info;
  EXPECT_TRUE(loader.GetInfo(true, info));

  // Header cut short.
  const std::string stub = dir_.file("stub.jpg");
  // Forty bytes end inside the headers, before any frame can be read.
  testsupport::WriteFile(stub, bytes.substr(0, 40));
  EXPECT_FALSE(JpegLoader().Open(stub));
}

// Real files: every one opens, validates and decodes or fails cleanly.
TEST_F(JpegLoaderTest, SharedFixtures) {
  const std::string root = testsupport::SharedFixturesDir();
  QUILLOT_NEED_SHARED_FIXTURES(root + "/jpeg");
  struct Expect {
    const char* file;
    bool decodes;
  };
  for (const Expect& e : {Expect{"broken/jpeg/truncated_100px.jpg", false},
                          Expect{"broken/jpeg/cmyk_premature-end.jpg", false},
                          Expect{"broken/jpeg/dimensions_64250x64250.jpg", false}}) {
    JpegLoader loader;
    // A failed Open or Validate short-circuits, so the decode is never attempted for that file.
    bool ok = loader.Open(root + "/" + e.file) && loader.Validate();
    std::unique_ptr<CI::CImageData> pixels;
    // Shrinking to 300 keeps large photographs fast and sends them through the scaled decode path.
    loader.SetMaxSize(300);
    ok = ok && loader.DecodeToMemory(pixels);
    EXPECT_EQ(ok, e.decodes) << e.file;
  }
  // Every intact camera and edge-case file of a valid size decodes.
  for (const char* name :
       {"camera/dslr-8mp_exif-xmp.jpg", "camera/phone-b_2448sq.jpg", "camera/compact-c_mm.jpg",
        "camera/phone-e_tower_progressive.jpg", "camera/mirrorless-f_orient6_comment.jpg",
        "edge/icc_srgb_exif-xmp-adobe.jpg", "edge/noninterleaved_420.jpg",
        "edge/rgb_adobe0_no-jfif_photo.jpg", "edge/subsampling_444_1x2.jpg"}) {
    JpegLoader loader;
    ASSERT_TRUE(loader.Open(root + "/jpeg/" + name)) << name;
    EXPECT_TRUE(loader.Validate()) << name;
    loader.SetMaxSize(300);
    std::unique_ptr<CI::CImageData> pixels;
    EXPECT_TRUE(loader.DecodeToMemory(pixels)) << name;
    std::unique_ptr<CI::TImageInfo> info;
    ASSERT_TRUE(loader.GetInfo(true, info)) << name;
    EXPECT_FALSE(info->exif->GetString("JKEY_EXIF_PIXEL_WIDTH").empty());
  }
  // Camera EXIF in both byte orders.
  JpegLoader camera;
  ASSERT_TRUE(camera.Open(root + "/jpeg/camera/dslr-8mp_exif-xmp.jpg"));
  std::unique_ptr<CI::TImageInfo> cameraInfo;
  ASSERT_TRUE(camera.GetInfo(true, cameraInfo));
  EXPECT_EQ(cameraInfo->exif->GetString("JKEY_EXIF_MAKE"), "Velda");
  // This file holds its EXIF in the other byte order, so tag values must still be read correctly.
  JpegLoader motorola;
  ASSERT_TRUE(motorola.Open(root + "/jpeg/camera/compact-c_mm.jpg"));
  ASSERT_TRUE(motorola.GetInfo(true, cameraInfo));
  EXPECT_FALSE(cameraInfo->exif->GetString("JKEY_EXIF_MODEL").empty());
  EXPECT_FALSE(cameraInfo->exif->GetString("JKEY_EXIF_F_NUMBER").empty());

  JpegLoader loop;
  // Only checked if the file opens. GetInfo must return, rather than follow the cyclic directory
  // chain forever.
  if (loop.Open(root + "/broken/jpeg/exif_infinite-ifd-loop.jpg")) {
    std::unique_ptr<CI::TImageInfo> info;
    EXPECT_TRUE(loop.GetInfo(true, info));
  }
}

}  // namespace
