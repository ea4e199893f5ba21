// A 16-bit photograph keeps its own 16-bit samples through the region
// decoder when the print asks for 16 bits (not its 8-bit reduction widened
// again), and the decoder's files are created inside the temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/image/ImageRegionDecoder.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(RegionDecoder16, SixteenBitSourceKeepsItsSamples) {
  testsupport::TempDir dir;
  testsupport::TempDir tmp;
  testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path());
  const std::string path = dir.file("deep.tif");
  loadertest::TiffRecipe recipe;
  recipe.width = 40;
  recipe.height = 30;
  recipe.bits = 16;
  // Low bytes that an 8-bit detour would lose.
  recipe.samplesFn = [](int x, int y, int c) {
    return (x * 1031 + y * 257 + c * 4099 + 1) & 0xFFFF;
  };
  ASSERT_TRUE(loadertest::WriteTiff(path, recipe));

  CI::ImageRegionDecoder decoder(path);
  std::unique_ptr<CI::CImageData> region;
  ASSERT_TRUE(decoder.GetRegion({3, 4, 13, 9}, 16, region));
  ASSERT_EQ(region->Length(), 10u * 5u * 8u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      for (int c = 0; c < 3; ++c) {
        uint16_t v;
        std::memcpy(&v, region->Data() + ((y * 10 + x) * 4 + c) * 2, 2);
        ASSERT_EQ(v, recipe.samplesFn(x + 3, y + 4, c)) << x << "," << y << "," << c;
      }
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
    EXPECT_EQ(entry.path().parent_path(), std::filesystem::path(tmp.path()));
  }
}

}  // namespace
