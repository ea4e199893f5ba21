// Every suffix the engine offers (ImageTypes) decodes a sample of its format,
// and BMP and ICO files, which have a decoder of their own, decode exactly,
// refuse what is cut short and survive hostile headers.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/CImageData.h"
#include "engine/image/IImageLoader.h"
#include "engine/image/ImageRep.h"
#include "engine/image/OSDependImageLoader.h"
#include "engine/image/TImageInfo.h"
#include "tests/image/BmpIcoImages.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

constexpr int kSide = 256;  // within every loader's limits, and an icon's largest size
constexpr uint8_t kLeft[3] = {200, 60, 30};
constexpr uint8_t kRight[3] = {20, 200, 10};

// Left half one colour, right half another.
void Halves(int x, int /*y*/, uint8_t rgba[4]) {
  const uint8_t* rgb = x < kSide / 2 ? kLeft : kRight;
  rgba[0] = rgb[0];
  rgba[1] = rgb[1];
  rgba[2] = rgb[2];
  rgba[3] = 255;
}

bool WriteJpegSample(const std::string& path) {
  loadertest::JpegRecipe recipe;
  recipe.width = kSide;
  recipe.height = kSide;
  recipe.samples = [](int x, int y, int c) {
    uint8_t rgba[4];
    Halves(x, y, rgba);
    return static_cast<int>(rgba[c]);
  };
  return loadertest::WriteJpeg(path, recipe);
}

bool WriteTiffSample(const std::string& path) {
  loadertest::TiffRecipe recipe;
  recipe.width = kSide;
  recipe.height = kSide;
  recipe.samplesFn = [](int x, int y, int c) {
    uint8_t rgba[4];
    Halves(x, y, rgba);
    return static_cast<int>(rgba[c]);
  };
  return loadertest::WriteTiff(path, recipe);
}

// Formats the codec library writes itself, chosen by suffix.
bool WriteCodecSample(const std::string& path, const char* options = "") {
  if (VIPS_INIT("test") != 0) return false;
  std::string pixels;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t rgba[4];
      Halves(x, y, rgba);
      pixels.append(reinterpret_cast<const char*>(rgba), 3);
    }
  }
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), kSide, kSide, 3,
                                                     VIPS_FORMAT_UCHAR);
  if (image == nullptr) return false;
  image->Type = VIPS_INTERPRETATION_sRGB;
  const int result = vips_image_write_to_file(image, (path + options).c_str(), nullptr);
  g_object_unref(image);
  return result == 0;
}

// The HEVC-coded sample comes from the fixtures: the encoder leaks.
bool CopyHeifSample(const std::string& path) {
  const std::string bytes =
      testsupport::ReadFile(testsupport::SourceDir() + "/tests/fixtures/image/halves-256.heic");
  if (bytes.empty()) return false;
  testsupport::WriteFile(path, bytes);
  return true;
}

using SampleWriter = std::function<bool(const std::string&)>;

const std::map<std::string, SampleWriter>& SampleWriters() {
  static const std::map<std::string, SampleWriter> writers = {
      {"jpg", WriteJpegSample},
      {"jpeg", WriteJpegSample},
      {"jpe", WriteJpegSample},
      {"jfif", WriteJpegSample},
      {"tif", WriteTiffSample},
      {"tiff", WriteTiffSample},
      {"png", [](const std::string& p) { return WriteCodecSample(p); }},
      {"gif", [](const std::string& p) { return WriteCodecSample(p); }},
      {"webp", [](const std::string& p) { return WriteCodecSample(p); }},
      {"heic", CopyHeifSample},
      {"heif", CopyHeifSample},
      {"avif", [](const std::string& p) { return WriteCodecSample(p, "[compression=av1]"); }},
      {"bmp",
       [](const std::string& p) {
         testsupport::WriteFile(p, loadertest::BmpBytes(kSide, kSide, Halves));
         return true;
       }},
      {"ico",
       [](const std::string& p) {
         testsupport::WriteFile(p, loadertest::IcoBytes(kSide, kSide, Halves));
         return true;
       }},
  };
  return writers;
}

// ARGB pixel (x, y) of a decoded image.
const uint8_t* PixelAt(const CI::ImageRep& image, int x, int y) {
  return image.GetPixels()->Data() + (static_cast<size_t>(y) * image.GetInfo()->width + x) * 4;
}

void ExpectColour(const uint8_t* argb, const uint8_t rgb[3], int tolerance,
                  const std::string& what) {
  EXPECT_EQ(argb[0], 255) << what;
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(argb[c + 1], rgb[c], tolerance) << what << " channel " << c;
}

// A suffix in the list without a sample here is a suffix nobody showed to
// decode: add a sample, or stop offering the suffix.
TEST(ListedFormats, EverySuffixDecodesASampleOfItsFormat) {
  std::vector<std::string> listed;
  ASSERT_TRUE(ListSupportedExtensions(listed));
  ASSERT_FALSE(listed.empty());
  TempDir dir;
  for (const std::string& suffix : listed) {
    SCOPED_TRACE(suffix);
    const auto writer = SampleWriters().find(suffix);
    if (writer == SampleWriters().end()) {
      ADD_FAILURE() << "listed, but no sample shows that it decodes";
      continue;
    }
    const std::string path = dir.file("sample." + suffix);
    ASSERT_TRUE(writer->second(path));
    CI::ImageRep image;
    ASSERT_TRUE(image.LoadImage(path, 0));
    ASSERT_EQ(image.GetInfo()->width, kSide);
    ASSERT_EQ(image.GetInfo()->height, kSide);
    // Lossy formats move colours a little; the halves must stay apart.
    ExpectColour(PixelAt(image, kSide / 4, kSide / 2), kLeft, 24, "left half");
    ExpectColour(PixelAt(image, kSide * 3 / 4, kSide / 2), kRight, 24, "right half");
  }
}

// Formats nobody decodes here are not offered.
TEST(ListedFormats, JpegXrIsNotOffered) {
  std::vector<std::string> listed;
  ASSERT_TRUE(ListSupportedExtensions(listed));
  for (const char* suffix : {"wdp", "hdp", "jxr"}) {
    EXPECT_EQ(std::find(listed.begin(), listed.end(), suffix), listed.end()) << suffix;
    EXPECT_EQ(CreateImageLoader(std::string("photo.") + suffix), nullptr) << suffix;
  }
}

// Pixels nobody but this test wrote: odd widths (row padding), both row
// orders, and an icon's transparency composited over white.
TEST(BmpAndIcon, DecodeToTheWrittenPixels) {
  TempDir dir;
  const loadertest::RgbaFn gradient = [](int x, int y, uint8_t rgba[4]) {
    rgba[0] = static_cast<uint8_t>(x);
    rgba[1] = static_cast<uint8_t>(y);
    rgba[2] = static_cast<uint8_t>(x ^ y);
    rgba[3] = 255;
  };
  const loadertest::RgbaFn clearCorner = [&](int x, int y, uint8_t rgba[4]) {
    gradient(x, y, rgba);
    if (x < 20 && y < 20) rgba[3] = 0;
  };
  struct Case {
    const char* name;
    int width;
    int height;
    loadertest::RgbaFn pixel;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"bottom-up.bmp", 201, 203, gradient, loadertest::BmpBytes(201, 203, gradient)},
      {"top-down.bmp", 202, 201, gradient, loadertest::BmpBytes(202, 201, gradient, true)},
      {"icon.ico", kSide, kSide, clearCorner, loadertest::IcoBytes(kSide, kSide, clearCorner)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    testsupport::WriteFile(path, c.bytes);
    CI::ImageRep image;
    ASSERT_TRUE(image.LoadImage(path, 0));
    ASSERT_EQ(image.GetInfo()->width, c.width);
    ASSERT_EQ(image.GetInfo()->height, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        uint8_t rgba[4];
        c.pixel(x, y, rgba);
        const uint8_t* argb = PixelAt(image, x, y);
        for (int k = 0; k < 3; ++k) {
          const uint8_t expected = rgba[3] == 0 ? 255 : rgba[k];  // white behind clear pixels
          wrong += argb[k + 1] == expected ? 0 : 1;
        }
        wrong += argb[0] == 255 ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A file that ends early would otherwise decode with blank rows and report
// success; one whose header lies about its size is refused before its
// pixels are held.
TEST(BmpAndIcon, CutAndHostileFilesAreRefused) {
  TempDir dir;
  std::vector<std::string> refused;
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"cut.bmp", loadertest::BmpBytes(300, 300, Halves)},
           {"cut.ico", loadertest::IcoBytes(kSide, kSide, Halves)}}) {
    refused.push_back(dir.file(name));
    testsupport::WriteFile(refused.back(), bytes.substr(0, bytes.size() / 2));
  }
  // Headers whose offsets point gigabytes past a small file: the loaders
  // would size their buffers by them before reading on.
  std::string farPixels = loadertest::BmpBytes(8, 8, Halves);
  farPixels[13] = '\x7f';  // pixel data at 2 GB
  std::string farIcon = loadertest::IcoBytes(8, 8, Halves);
  farIcon[17] = '\x7f';  // the image at 2 GB
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"far-pixels.bmp", farPixels}, {"far-icon.ico", farIcon}}) {
    refused.push_back(dir.file(name));
    testsupport::WriteFile(refused.back(), bytes);
  }
  const std::string broken = testsupport::SharedFixturesDir() + "/broken/bmp";
  for (const char* name :
       {"gdk_bmp-line-overflow.bmp", "gdk_bug776694.bmp", "gdk_decodecolormap.bmp"}) {
    if (testsupport::PathExists(broken + "/" + name)) refused.push_back(broken + "/" + name);
  }
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    // Without validation, as the region decoder of a print opens files.
    OSDependImageLoader loader;
    std::unique_ptr<CI::CImageData> pixels;
    EXPECT_FALSE(loader.Open(path) && loader.DecodeToMemory(pixels));
  }
  // The far offsets are refused before a decoder sees the file.
  testsupport::ScopedEnv log("QUILLOT_LOG", "1");
  testsupport::StderrCapture capture(dir.file("stderr.txt"));
  EXPECT_FALSE(OSDependImageLoader().Open(dir.file("far-pixels.bmp")));
  EXPECT_FALSE(OSDependImageLoader().Open(dir.file("far-icon.ico")));
  const std::string text = capture.Text();
  EXPECT_NE(text.find("far-pixels.bmp: the BMP pixel data would start past the end of the file"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("far-icon.ico: icon 0 lies outside the file"), std::string::npos) << text;
}

// Real files from other programs: palette and 24-bit pixels, old and newer
// headers. They are smaller than a photograph may be, so the decode runs
// without validation.
TEST(BmpAndIcon, RealFilesDecode) {
  const std::string folder = testsupport::SharedFixturesDir() + "/other/bmp";
  if (!testsupport::PathExists(folder)) GTEST_SKIP() << "no shared fixtures";
  struct Case {
    const char* name;
    int width;
    int height;
  };
  for (const Case& c : {Case{"bmp3_24bit.bmp", 150, 103}, Case{"palette8_v4header.bmp", 150, 103},
                        Case{"photo_24bit_vgl.bmp", 128, 95}}) {
    SCOPED_TRACE(c.name);
    OSDependImageLoader loader;
    ASSERT_TRUE(loader.Open(folder + "/" + c.name));
    EXPECT_FALSE(loader.Validate());  // below the 200-pixel minimum
    std::unique_ptr<CI::CImageData> pixels;
    ASSERT_TRUE(loader.DecodeToMemory(pixels));
    EXPECT_EQ(pixels->Length(), static_cast<uint32_t>(c.width * c.height * 4));
  }
}

}  // namespace
