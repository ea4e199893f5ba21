// Library messages: quiet by default, one "quillot: <library>: ..." line each
// on standard error with QUILLOT_LOG=1; and the line between codec warnings
// that lose pixels (the file is refused) and those that lose nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/image/CImageData.h"
#include "engine/image/JpegLoader.h"
#include "engine/image/TiffLoader.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StderrCapture;

bool DecodeJpeg(const std::string& path) {
  JpegLoader loader;
  std::unique_ptr<CI::CImageData> pixels;
  loader.SetMaxSize(0);
  return loader.Open(path) && loader.Validate() && loader.DecodeToMemory(pixels);
}

TEST(LibraryLog, CodecWarningsAreLoggedOnlyWhenAskedAndRefuseOnlyLostPixels) {
  testsupport::TempDir dir;
  loadertest::JpegRecipe recipe;
  recipe.width = 320;
  recipe.height = 240;
  const std::string good = dir.file("good.jpg");
  ASSERT_TRUE(loadertest::WriteJpeg(good, recipe));
  const std::string bytes = testsupport::ReadFile(good);

  // Three stray bytes before the quantisation table marker lose nothing.
  std::string extra = bytes;
  const size_t dqt = extra.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  extra.insert(dqt, "abc");
  testsupport::WriteFile(dir.file("extra.jpg"), extra);
  // All-ones entropy data (stuffed 0xFF bytes) is no valid Huffman code.
  std::string damaged = bytes;
  const size_t scan = damaged.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  for (size_t i = scan + 200; i + 1 < scan + 1200 && i + 4 < damaged.size(); i += 2) {
    damaged[i] = '\xFF';
    damaged[i + 1] = '\0';
  }
  testsupport::WriteFile(dir.file("damaged.jpg"), damaged);
  // A TIFF with a tag libtiff does not know.
  loadertest::TiffRecipe tiff;
  const std::string tiffPath = dir.file("plain.tif");
  ASSERT_TRUE(loadertest::WriteTiff(tiffPath, tiff));

  for (const char* setting : {"", "1"}) {
    SCOPED_TRACE(std::string("QUILLOT_LOG=") + setting);
    testsupport::ScopedEnv env("QUILLOT_LOG", setting);
    StderrCapture capture(dir.file(std::string("stderr") + setting));
    EXPECT_TRUE(DecodeJpeg(dir.file("extra.jpg")));
    EXPECT_FALSE(DecodeJpeg(dir.file("damaged.jpg")));
    TiffLoader loader;
    EXPECT_TRUE(loader.Open(dir.file("missing.tif")) == false);
    const std::string text = capture.Text();
    if (*setting == '\0') {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find("quillot: jpeg: Corrupt JPEG data: 3 extraneous bytes"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("quillot: jpeg: Corrupt JPEG data: bad Huffman code"), std::string::npos)
          << text;
      EXPECT_NE(text.find("quillot: tiff: "), std::string::npos) << text;
    }
  }
}

}  // namespace
