// What the image library provides to the engine's platform utilities: the
// decoders' extension list and TIFF files opened by UTF-8 path.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/UtilPosix.h"
#include "engine/image/DecoderExtensions.h"
#include "engine/image/ImageDecodeCommands.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ImagePlatform, DecoderExtensionsAreCommaJoinedPerDecoder) {
  std::vector<std::string> list{"stale"};
  ASSERT_TRUE(CVPI::ListWICDecoderExtensions(list));
  ASSERT_FALSE(list.empty());
  bool jpeg = false;
  for (const auto& entry : list) {
    EXPECT_FALSE(entry.empty());
    EXPECT_EQ(entry.find('.'), std::string::npos) << entry;
    EXPECT_NE(entry, "stale");
    if (entry.find("jpg") != std::string::npos && entry.find("jpeg") != std::string::npos) {
      EXPECT_NE(entry.find(','), std::string::npos) << entry;
      jpeg = true;
    }
  }
  EXPECT_TRUE(jpeg);
}

// Once the image family is registered, as the engine does at start-up,
// OpenTiff opens TIFF files for writing and reading by UTF-8 path.
TEST(ImagePlatform, RegisteredEngineOpensTiffsByUtf8Path) {
  RegisterImageDecodeCommands();
  testsupport::TempDir dir;
  const CVPI::PosixUtil util;
  const std::string tiffPath = dir.file("Ω photo.tif");
  {
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(util.OpenTiff(tiffPath, "w"), TIFFClose);
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t row[2] = {1, 2};
    ASSERT_EQ(TIFFWriteScanline(tif.get(), row, 0, 0), 1);
  }
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(util.OpenTiff(tiffPath, "r"), TIFFClose);
  ASSERT_NE(tif, nullptr);
  uint32_t width = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  EXPECT_EQ(width, 2u);
  const TIFFErrorHandler previous = TIFFSetErrorHandler(nullptr);
  EXPECT_EQ(util.OpenTiff(dir.file("missing.tif"), "r"), nullptr);
  TIFFSetErrorHandler(previous);
}

}  // namespace
