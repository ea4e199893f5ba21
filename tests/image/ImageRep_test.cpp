/*
 * Tests ImageRep together with the helpers around it. These cover building a 300-pixel preview
 * that keeps the EXIF data, deep copying, loading raw and decoded pixels, gamma, blurred copies
 * and ICC colour matching through chains of steps. Failures are reported through the shared error
 * detail, where the first raised code stays until it is cleared, so tests clear it before they
 * check it. The region decoder tests point TMPDIR at a private directory. That lets them count the
 * single temporary file a decoder writes and check that it goes away with the decoder.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ErrorDetail.h"
#include "engine/image/ImageRegionDecoder.h"
#include "engine/image/ImageRep.h"
#include "engine/image/PixelFilters.h"
#include "tests/image/DecodeFixtures.h"
#include "tests/support/TestSupport.h"

using CI::CImageData;
using CI::ImageRep;
using CI::TImageInfo;
using testsupport::TempDir;

namespace {

// Attaches an EXIF document because MakePreview refuses images without one. The key is the literal
// string "JKEY_EXIF_MAKE".
std::unique_ptr<TImageInfo> InfoWithExif(int w, int h) {
  auto info = std::make_unique<TImageInfo>(w, h);
  info->exif = std::make_unique<JsonParameter>();
  info->exif->SetString("JKEY_EXIF_MAKE", "Maker");
  return info;
}

// n is a byte count, written as repeated a, r, g, b groups. Filled(8, ...) therefore gives two
// ARGB pixels, or simply 8 arbitrary bytes when used as a profile.
std::unique_ptr<CImageData> Filled(uint32_t n, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  auto d = std::make_unique<CImageData>(n);
  for (uint32_t i = 0; i < n; i += 4) {
    d->Data()[i] = a;
    d->Data()[i + 1] = r;
    d->Data()[i + 2] = g;
    d->Data()[i + 3] = b;
  }
  return d;
}

// An opaque ARGB image whose every pixel has the given colour, plus an EXIF document so that
// previews can be made.
ImageRep MakeImage(int w, int h, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50) {
  ImageRep rep;
  rep.SetInfo(InfoWithExif(w, h));
  rep.SetPixels(Filled(static_cast<uint32_t>(w) * h * 4, 255, r, g, b));
  return rep;
}

// Lists the entries of a directory other than "." and "..". A directory that cannot be opened
// gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.push_back(e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}

}  // namespace

TEST(ImageRepPreview, LongerSideIs300) {
  struct Case {
    int w, h, pw, ph;
  } cases[] = {{4000, 3000, 300, 225},
               {250, 200, 300, 240},
               {3001, 1000, 300, 100},
               {1000, 3001, 100, 300},
               {2000, 1333, 300, 200},
               {300, 300, 300, 300},
               // (313 / (313 / 300.0)) lands just above 300 in doubles; still 300.
               {313, 104, 300, 100},
               {603, 201, 300, 100}};
  for (const Case& c : cases) {
    ImageRep rep = MakeImage(c.w, c.h);
    ASSERT_TRUE(rep.MakePreview()) << c.w << "x" << c.h;
    const TImageInfo* p = rep.GetPreviewInfo();
    EXPECT_EQ(p->width, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(p->height, c.ph) << c.w << "x" << c.h;
    // The preview buffer holds exactly four bytes per preview pixel.
    EXPECT_EQ(rep.GetPreviewPixels()->Length(), static_cast<uint32_t>(c.pw * c.ph * 4));
    ASSERT_TRUE(p->exif);
    EXPECT_EQ(p->exif->GetString("JKEY_EXIF_MAKE"), "Maker");
    // Byte 1 is the red of the first ARGB pixel. A uniform image must keep it at 200 after
    // resampling.
    EXPECT_EQ(rep.GetPreviewPixels()->Data()[1], 200);  // resampled colour kept
  }
}

TEST(ImageRepPreview, NeedsExifAndConsistentPixels) {
  ImageRep noExif;
  noExif.SetInfo(std::make_unique<TImageInfo>(400, 300));
  noExif.SetPixels(Filled(400 * 300 * 4, 255, 1, 2, 3));
  EXPECT_FALSE(noExif.MakePreview());
  EXPECT_EQ(noExif.GetPreviewInfo(), nullptr);

  ImageRep shortBuffer;
  shortBuffer.SetInfo(InfoWithExif(400, 300));
  // The buffer covers one row instead of 300, so the size check must refuse the preview before any
  // read.
  shortBuffer.SetPixels(Filled(400 * 4, 255, 1, 2, 3));  // one row only
  EXPECT_FALSE(shortBuffer.MakePreview());
}

TEST(ImageRepCopy, DeepCopyWithoutMainExif) {
  ImageRep rep = MakeImage(400, 300);
  rep.SetProfile(Filled(8, 1, 2, 3, 4));
  ASSERT_TRUE(rep.MakePreview());
  // The copy gets fresh pixel storage and the profile, but not the main EXIF document. The
  // preview's EXIF document is still copied.
  ImageRep copy(rep);
  ASSERT_NE(copy.GetInfo(), nullptr);
  EXPECT_FALSE(copy.GetInfo()->exif);
  EXPECT_EQ(copy.GetInfo()->width, 400);
  ASSERT_NE(copy.GetPixels(), nullptr);
  EXPECT_NE(copy.GetPixels()->Data(), rep.GetPixels()->Data());
  EXPECT_EQ(copy.GetProfile()->Length(), 8u);
  ASSERT_NE(copy.GetPreviewInfo(), nullptr);
  EXPECT_TRUE(copy.GetPreviewInfo()->exif);
}

TEST(ImageRepLoadRaw, OnlyOnEmptyAndNonEmptyFile) {
  TempDir dir;
  const std::string path = dir.file("img.raw");
  // 16 pixels of 4 bytes each make the 64-byte file that a 4×4 raw load expects.
  ASSERT_TRUE(Filled(16 * 4, 255, 9, 9, 9)->WriteToFile(path));
  ImageRep rep;
  EXPECT_FALSE(rep.LoadRaw(dir.file("missing.raw"), TImageInfo(4, 4)));
  ASSERT_TRUE(rep.LoadRaw(path, TImageInfo(4, 4)));
  EXPECT_EQ(rep.GetPixels()->Length(), 64u);
  EXPECT_EQ(rep.GetInfo()->width, 4);
  // LoadRaw fills only an empty ImageRep, so a second load into the same one fails.
  EXPECT_FALSE(rep.LoadRaw(path, TImageInfo(4, 4)));  // already filled

  testsupport::WriteFile(dir.file("empty.raw"), "");
  ImageRep empty;
  EXPECT_FALSE(empty.LoadRaw(dir.file("empty.raw"), TImageInfo(4, 4)));
}

TEST(ImageRepLoadImage, DecodesWithProfileExifAndPreview) {
  TempDir dir;
  const std::string path = dir.file("photo.jpg");
  ASSERT_TRUE(imagetest::WriteJpeg(path, 640, 427));
  ClearErrorDetail();
  ImageRep rep;
  // A second argument of 0 decodes at full size. The 320 used later yields a width of 320.
  ASSERT_TRUE(rep.LoadImage(path, 0));
  EXPECT_EQ(rep.GetInfo()->width, 640);
  EXPECT_EQ(rep.GetInfo()->height, 427);
  EXPECT_EQ(rep.GetPixels()->Length(), 640u * 427u * 4u);
  // Byte 0 is alpha in the ARGB layout.
  EXPECT_EQ(rep.GetPixels()->Data()[0], 255);  // ARGB, opaque
  ASSERT_NE(rep.GetProfile(), nullptr);
  EXPECT_FALSE(rep.GetProfile()->Empty());  // sRGB stands in for a missing profile
  EXPECT_TRUE(rep.GetInfo()->exif);
  EXPECT_EQ(rep.GetPreviewInfo()->width, 300);
  EXPECT_EQ(rep.GetPreviewInfo()->height, 201);
  EXPECT_EQ(ReadErrorDetail(), 0u);

  ImageRep reduced;
  ASSERT_TRUE(reduced.LoadImage(path, 320));
  EXPECT_EQ(reduced.GetInfo()->width, 320);
}

TEST(ImageRepLoadImage, FailuresRaiseTheFirstCodeOnly) {
  TempDir dir;
  ASSERT_TRUE(imagetest::WriteJpeg(dir.file("small.jpg"), 150, 150));
  testsupport::WriteFile(dir.file("fake.jpg"), "\x89PNG\r\n\x1a\n not a jpeg");
  ClearErrorDetail();
  ImageRep rep;
  // This valid 150×150 JPEG is refused with kImageDecode.
  EXPECT_FALSE(rep.LoadImage(dir.file("small.jpg"), 0));
  EXPECT_EQ(ReadErrorDetail(), ErrorCode::kImageDecode);
  RaiseErrorDetail(ErrorCode::kProfileMissing);  // a later code does not replace it
  // The failure raises kImageDecode again, but the code already set stays in place.
  EXPECT_FALSE(rep.LoadImage(dir.file("fake.jpg"), 0));
  EXPECT_EQ(ReadErrorDetail(), ErrorCode::kImageDecode);
  EXPECT_EQ(rep.GetPixels(), nullptr);
  ClearErrorDetail();
  // A name without an extension and a missing file both fail. The error code is not checked here.
  EXPECT_FALSE(rep.LoadImage(dir.file("no-extension"), 0));
  EXPECT_FALSE(rep.LoadImage(dir.file("missing.jpg"), 0));
}

TEST(ImageRepPixels, GammaAndBlurredCopy) {
  ImageRep rep = MakeImage(20, 10, 128, 0, 255);
  // Samples are raised to 1/2.2: 128 gives (128/255)^(1/2.2) × 255 ≈ 186.4, stored as 186. Alpha
  // 255 and the extremes 0 and 255 stay put.
  rep.ApplyGamma(2.2);
  EXPECT_EQ(rep.GetPixels()->Data()[0], 255);
  EXPECT_EQ(rep.GetPixels()->Data()[1], 186);
  EXPECT_EQ(rep.GetPixels()->Data()[2], 0);
  // A gamma of 0 leaves the pixels unchanged.
  rep.ApplyGamma(0.0);
  EXPECT_EQ(rep.GetPixels()->Data()[1], 186);

  // An edge between two halves gets softened in the copy, not in the original.
  ImageRep edge = MakeImage(20, 10, 0, 0, 0);
  // Sets pixels 10 to 19 of each row to 255 in all four bytes: 40 bytes, or ten pixels.
  for (int y = 0; y < 10; ++y) std::memset(edge.GetPixels()->Data() + (y * 20 + 10) * 4, 255, 40);
  std::unique_ptr<ImageRep> same = CI::MakeBlurredCopy(edge, 0);
  ASSERT_TRUE(same);
  // Radius 0 gives an exact copy of all 20 × 10 × 4 = 800 bytes.
  EXPECT_EQ(0, std::memcmp(same->GetPixels()->Data(), edge.GetPixels()->Data(), 800));
  std::unique_ptr<ImageRep> blurred = CI::MakeBlurredCopy(edge, 3);
  ASSERT_TRUE(blurred);
  const uint8_t* b = blurred->GetPixels()->Data();
  // Across the edge in row 5, the dark pixel 9 gains some green and the bright pixel 10 loses
  // some.
  EXPECT_GT(b[(5 * 20 + 9) * 4 + 1], 0);
  EXPECT_LT(b[(5 * 20 + 10) * 4 + 1], 255);
  EXPECT_EQ(edge.GetPixels()->Data()[(5 * 20 + 9) * 4 + 1], 0);

  ImageRep lying;  // the description promises more pixels than the buffer holds
  lying.SetInfo(std::make_unique<TImageInfo>(100, 100));
  // 400 bytes hold 100 pixels while the description claims 10000, so the copy must be refused.
  lying.SetPixels(Filled(400, 255, 1, 1, 1));
  EXPECT_FALSE(CI::MakeBlurredCopy(lying, 3));
}

// Writes a wide-gamut profile and an sRGB profile to files, so that steps can refer to them by
// path.
class ImageRepMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    wide_ = dir_.file("wide.icc");
    srgb_ = dir_.file("srgb.icc");
    const std::vector<uint8_t> w = imagetest::WideGamutProfile();
    const std::vector<uint8_t> s = imagetest::SRGBProfile();
    testsupport::WriteFile(wide_, std::string(w.begin(), w.end()));
    testsupport::WriteFile(srgb_, std::string(s.begin(), s.end()));
  }
  MatchStep Step(const std::string& from, const std::string& to, bool bpc = false) {
    MatchStep step;
    step.sourcePath = from;
    step.destinationPath = to;
    step.blackPointCompensation = bpc;
    return step;
  }
  TempDir dir_;
  std::string wide_;
  std::string srgb_;
};

TEST_F(ImageRepMatching, StepsKeepTheLayoutThroughChains) {
  ImageRep rep = MakeImage(8, 4, 180, 90, 40);
  for (bool bpc : {false, true}) {
    std::unique_ptr<ImageRep> out = rep.ApplyMatchSteps({Step(wide_, srgb_, bpc)});
    ASSERT_TRUE(out);
    const uint8_t* p = out->GetPixels()->Data();
    EXPECT_EQ(p[0], 255);
    // A single step from wide gamut to sRGB must change the colour while leaving alpha at 255.
    EXPECT_NE(p[1], 180) << "a real conversion changes the colour";
    // There and back again (ARGB -> RGBA -> ARGB inside): close to the start.
    std::unique_ptr<ImageRep> round =
        rep.ApplyMatchSteps({Step(srgb_, wide_, bpc), Step(wide_, srgb_, bpc)});
    ASSERT_TRUE(round);
    const uint8_t* q = round->GetPixels()->Data();
    EXPECT_EQ(q[0], 255);
    // The sRGB → wide → sRGB chain may drift by rounding, but no more than 3 per channel.
    EXPECT_NEAR(q[1], 180, 3);
    EXPECT_NEAR(q[2], 90, 3);
    EXPECT_NEAR(q[3], 40, 3);
    EXPECT_EQ(out->GetInfo()->width, 8);
  }
  // RGBA images stay RGBA: alpha is the fourth byte.
  ImageRep rgba;
  auto info = InfoWithExif(4, 2);
  // With the RGBA layout, Filled's bytes 180, 90, 40, 255 mean the alpha of 255 is the fourth
  // byte. An sRGB-to-sRGB step must then return identical bytes.
  info->layout = TImageInfo::kLayoutRGBA;
  rgba.SetInfo(std::move(info));
  rgba.SetPixels(Filled(32, 180, 90, 40, 255));
  std::unique_ptr<ImageRep> out = rgba.ApplyMatchSteps({Step(srgb_, srgb_)});
  ASSERT_TRUE(out);
  EXPECT_EQ(0, std::memcmp(out->GetPixels()->Data(), rgba.GetPixels()->Data(), 32));
}

TEST_F(ImageRepMatching, MissingProfileFailsWithMatchingCode) {
  ImageRep rep = MakeImage(8, 4);
  ClearErrorDetail();
  // A missing destination profile fails with kColorMatching. An image without pixels also fails.
  EXPECT_FALSE(rep.ApplyMatchSteps({Step(srgb_, dir_.file("gone.icc"))}));
  EXPECT_EQ(ReadErrorDetail(), ErrorCode::kColorMatching);
  ClearErrorDetail();
  ImageRep empty;
  EXPECT_FALSE(empty.ApplyMatchSteps({Step(srgb_, srgb_)}));
  ClearErrorDetail();
}

// Members are built in declaration order, so tmp_ exists before tmpdir_ points TMPDIR at it. argb_
// holds the full ARGB decode, used as the reference for every region.
class RegionDecoder : public ::testing::Test {
 protected:
  void SetUp() override {
    photo_ = dir_.file("photo.jpg");
    ASSERT_TRUE(imagetest::WriteJpeg(photo_, kW, kH, 95));
    ImageRep full;
    ASSERT_TRUE(full.LoadImage(photo_, 0));
    argb_ = *full.GetPixels();
  }
  static constexpr int kW = 300;
  static constexpr int kH = 211;
  TempDir dir_;
  TempDir tmp_;
  testsupport::ScopedEnv tmpdir_{"TMPDIR", tmp_.path()};
  std::string photo_;
  CImageData argb_;
};

TEST_F(RegionDecoder, EightBitRegionsMatchTheFullDecode) {
  CI::ImageRegionDecoder decoder(photo_);
  std::unique_ptr<CImageData> region;
  // Rectangles are {left, top, right, bottom}: columns 17 to 116 and rows 30 to 94, which makes
  // 100 × 65 RGBA pixels.
  ASSERT_TRUE(decoder.GetRegion({17, 30, 117, 95}, 8, region));
  ASSERT_EQ(region->Length(), 100u * 65u * 4u);
  for (int y = 0; y < 65; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint8_t* r = region->Data() + (y * 100 + x) * 4;           // RGBA
      const uint8_t* a = argb_.Data() + ((y + 30) * kW + x + 17) * 4;  // ARGB
      ASSERT_EQ(r[0], a[1]);
      ASSERT_EQ(r[1], a[2]);
      ASSERT_EQ(r[2], a[3]);
      ASSERT_EQ(r[3], 255);
    }
  }
  // Decoding leaves one temporary file, and a second request reuses it instead of adding another.
  EXPECT_EQ(FilesIn(tmp_.path()).size(), 1u);  // the decoded photograph, once
  ASSERT_TRUE(decoder.GetRegion({0, 0, kW, 1}, 8, region));
  EXPECT_EQ(FilesIn(tmp_.path()).size(), 1u);
}

TEST_F(RegionDecoder, SixteenBitRequestsWidenTheEightBitSamplesAsTheyRead) {
  CI::ImageRegionDecoder decoder(photo_);
  std::unique_ptr<CImageData> narrow;
  ASSERT_TRUE(decoder.GetRegion({0, 0, kW, kH}, 8, narrow));
  const std::string base = decoder.TemporaryPath();
  // Whole rows and a narrow column, both widened as v x 257.
  for (const CVPI::Rect& rect : {CVPI::Rect{0, 0, kW, kH}, CVPI::Rect{7, 3, 19, 180}}) {
    std::unique_ptr<CImageData> wide;
    ASSERT_TRUE(decoder.GetRegion(rect, 16, wide));
    const int w = rect.right - rect.left;
    // 16-bit output uses 8 bytes per pixel. The rectangle {7, 3, 19, 180} is 12 pixels wide and
    // 177 rows tall.
    ASSERT_EQ(wide->Length(), static_cast<uint32_t>(w * (rect.bottom - rect.top) * 8));
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int i = 0; i < w * 4; ++i) {
        uint16_t v;
        std::memcpy(&v, wide->Data() + 2 * ((y - rect.top) * w * 4 + i), 2);
        // Each 8-bit sample v is widened to v × 257, so 200 becomes 51400 and 255 becomes 65535.
        ASSERT_EQ(v, narrow->Data()[(y * kW + rect.left) * 4 + i] * 257)
            << "row " << y << " sample " << i;
      }
  }
  // The 8-bit file serves both depths: no second, widened file.
  EXPECT_EQ(decoder.Info()->bitsPerChannel, 8);
  EXPECT_EQ(decoder.TemporaryPath(), base);
  EXPECT_EQ(FilesIn(tmp_.path()).size(), 1u);
  std::unique_ptr<CImageData> again;
  ASSERT_TRUE(decoder.GetRegion({5, 200, 10, 211}, 8, again));
  // {5, 200, 10, 211} starts with five pixels, or 20 bytes, of row 200. Those bytes must equal the
  // earlier full decode.
  EXPECT_EQ(0, std::memcmp(again->Data(), narrow->Data() + (200 * kW + 5) * 4, 20));
}

// A 16-bit print of an 8-bit photograph asks for 16 bits first: the
// photograph is decoded once into a file of its 8-bit samples, served as
// v x 257 to 16-bit requests and as they are to 8-bit ones.
TEST_F(RegionDecoder, SixteenBitFirstRequestKeepsOneEightBitFile) {
  CI::ImageRegionDecoder decoder(photo_);
  std::unique_ptr<CImageData> wide;
  ASSERT_TRUE(decoder.GetRegion({0, 0, kW, kH}, 16, wide));
  EXPECT_EQ(decoder.Info()->bitsPerChannel, 8);
  EXPECT_EQ(FilesIn(tmp_.path()).size(), 1u);
  // The file holds 8-bit RGBA samples only: 300 × 211 × 4 = 253200 bytes.
  EXPECT_EQ(testsupport::ReadFile(decoder.TemporaryPath()).size(),
            static_cast<size_t>(kW) * kH * 4);
  ASSERT_EQ(wide->Length(), static_cast<uint32_t>(kW) * kH * 8);
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t* a = argb_.Data() + i * 4;  // ARGB
    uint16_t rgba[4];
    std::memcpy(rgba, wide->Data() + i * 8, 8);
    ASSERT_TRUE(rgba[0] == a[1] * 257 && rgba[1] == a[2] * 257 && rgba[2] == a[3] * 257 &&
                rgba[3] == 65535)
        << "pixel " << i;
  }
  std::unique_ptr<CImageData> narrow;
  ASSERT_TRUE(decoder.GetRegion({7, 100, 9, 101}, 8, narrow));
  const uint8_t* a = argb_.Data() + (100 * kW + 7) * 4;
  EXPECT_EQ(narrow->Data()[0], a[1]);
  // The two-pixel region is RGBA, so byte 6 is the second pixel's blue. In the ARGB reference that
  // blue is at a[7].
  EXPECT_EQ(narrow->Data()[6], a[7]);
  EXPECT_EQ(FilesIn(tmp_.path()).size(), 1u);
}

TEST_F(RegionDecoder, TemporaryFilesDieWithTheDecoder) {
  {
    CI::ImageRegionDecoder decoder(photo_);
    std::unique_ptr<CImageData> region;
    ASSERT_TRUE(decoder.GetRegion({0, 0, 10, 10}, 16, region));
    EXPECT_EQ(FilesIn(tmp_.path()).size(), 1u);  // only the decoded photograph
    // Refused rectangles: empty, negative, too wide, starting below the image.
    EXPECT_FALSE(decoder.GetRegion({5, 5, 5, 9}, 16, region));
    EXPECT_FALSE(decoder.GetRegion({-1, 0, 5, 5}, 16, region));
    EXPECT_FALSE(decoder.GetRegion({0, 0, kW + 1, 5}, 16, region));
    EXPECT_FALSE(decoder.GetRegion({0, kH, 5, kH + 3}, 16, region));
    EXPECT_NE(decoder.FailureReason().find("outside its"), std::string::npos)
        << decoder.FailureReason();
    // Only depths 8 and 16 are accepted, so 12 is refused.
    EXPECT_FALSE(decoder.GetRegion({0, 0, 5, 5}, 12, region));
    // Rows past the end read as zeros rather than leftovers.
    ASSERT_TRUE(decoder.GetRegion({0, kH - 1, 2, kH + 1}, 16, region));
    EXPECT_NE(region->Data()[0], 0);
    for (uint32_t i = 16; i < 32; ++i) EXPECT_EQ(region->Data()[i], 0);
  }
  // With the decoder destroyed, its temporary file is gone.
  EXPECT_TRUE(FilesIn(tmp_.path()).empty());

  // The file holds only the start-of-image marker and one more 0xFF byte.
  testsupport::WriteFile(dir_.file("broken.jpg"), std::string("\xff\xd8\xff", 3));
  {
    CI::ImageRegionDecoder decoder(dir_.file("broken.jpg"));
    std::unique_ptr<CImageData> region;
    EXPECT_FALSE(decoder.GetRegion({0, 0, 1, 1}, 8, region));
    EXPECT_TRUE(FilesIn(tmp_.path()).empty()) << "a failed decode leaves nothing";
    EXPECT_NE(decoder.FailureReason().find("JPEG header"), std::string::npos)
        << decoder.FailureReason();
  }
  CI::ImageRegionDecoder missing(dir_.file("none.jpg"));
  std::unique_ptr<CImageData> region;
  EXPECT_FALSE(missing.GetRegion({0, 0, 1, 1}, 8, region));
  // The reason names the photograph and then the system error text.
  EXPECT_EQ(missing.FailureReason(),
            "photograph " + dir_.file("none.jpg") + ": No such file or directory");
  EXPECT_TRUE(FilesIn(tmp_.path()).empty());
}
