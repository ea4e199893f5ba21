// Every way a decode command fails comes with one line on standard error
// (QUILLOT_LOG=1) that names its code and what failed: the file, the key,
// the size limit, the library's complaint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "tests/image/BmpIcoImages.h"
#include "tests/image/DecodeFixtures.h"
#include "tests/image/EngineReasons.h"
#include "tests/support/EngineDecode.h"
#include "tests/support/TestSupport.h"

namespace {

// The reply code that every case below must return.
constexpr uint32_t kDecode = 0x2000000;

TEST(DecodeReasons, EveryFailureSaysWhatFailed) {
  testsupport::TempDir in;
  testsupport::TempDir out;
  // 150x210 lies below the size range that the engine reports as 200 to 32767.
  ASSERT_TRUE(imagetest::WriteJpeg(in.file("tiny.jpg"), 150, 210, 90));
  ASSERT_TRUE(imagetest::WriteJpeg(in.file("good.jpg"), 320, 240, 90));
  // A PNG signature under a .jpg name, so the JPEG decoder is chosen and rejects it.
  testsupport::WriteFile(in.file("png.jpg"), "\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
  testsupport::WriteFile(in.file("photo.xyz"), "whatever");
  loadertest::TiffRecipe deflate;
  deflate.compression = COMPRESSION_ADOBE_DEFLATE;
  // Deflate compression, which the TIFF path refuses while naming the accepted kinds, none or LZW.
  ASSERT_TRUE(loadertest::WriteTiff(in.file("deflate.tif"), deflate));
  const std::string bmp = loadertest::BmpBytes(300, 300, [](int x, int y, uint8_t rgba[4]) {
    rgba[0] = rgba[1] = rgba[2] = static_cast<uint8_t>(x + y);
  });
  // The first half of a 300x300 BMP: the headers are intact but the rows run out.
  testsupport::WriteFile(in.file("cut.bmp"), bmp.substr(0, bmp.size() / 2));

  // maxSize 0 and outputs named o_* in out; each case changes only its source or a single key.
  const auto decode = [&](const std::string& source) {
    return testsupport::DecodeRequest(source, 0, testsupport::DecodeOutputsIn(out.path(), "o"));
  };
  // words holds substrings that must all appear together on one reason line for the case.
  struct Case {
    const char* name;
    std::string command;
    JsonParameter doc;
    std::vector<std::string> words;
  };
  std::vector<Case> cases = {
      {"missing file",
       "DecodeImage",
       decode(in.file("missing.jpg")),
       {in.file("missing.jpg"), "No such file or directory"}},
      {"below the size limit",
       "DecodeImage",
       decode(in.file("tiny.jpg")),
       {in.file("tiny.jpg"), "150x210 pixels", "200 to 32767"}},
      {"unknown suffix",
       "DecodeImage",
       decode(in.file("photo.xyz")),
       {"no decoder for its suffix"}},
      {"PNG named .jpg", "DecodeImage", decode(in.file("png.jpg")), {"not a JPEG file"}},
      {"TIFF compression",
       "DecodeImage",
       decode(in.file("deflate.tif")),
       {"TIFF compression 8", "none or LZW"}},
      {"BMP cut short",
       "DecodeImage",
       decode(in.file("cut.bmp")),
       {in.file("cut.bmp"), "cannot be decoded"}},
      {"no source", "DecodeImage", JsonParameter(), {"JKEY_ORIGINAL_IMAGE_PATH"}},
  };
  // The EXIF path's file name has no dot, and the expected message names both the key and '.'.
  JsonParameter noDot = decode(in.file("good.jpg"));
  noDot.SetString(JKEY_EXIF_JSON_PATH, out.path() + "/exif");
  cases.push_back(
      {"EXIF path without a dot", "DecodeImage", noDot, {"JKEY_EXIF_JSON_PATH", "'.'"}});
  JsonParameter unwritable = decode(in.file("good.jpg"));
  // An output inside a directory that does not exist, so opening the colour raw file fails with
  // the system's error text.
  unwritable.SetString(JKEY_COLOR_RAW_IMAGE_PATH, out.file("no/dir/c.raw"));
  cases.push_back({"unwritable output",
                   "DecodeImage",
                   unwritable,
                   {"colour raw file", out.file("no/dir/c.raw"), "No such file or directory"}});
  // A blur request whose source raw file does not exist.
  JsonParameter blur;
  blur.SetString(JKEY_DST_RAW_IMAGE_PATH, in.file("none.raw"));
  blur.SetNumber(JKEY_RAW_IMAGE_WIDTH, 10);
  blur.SetNumber(JKEY_RAW_IMAGE_HEIGHT, 10);
  blur.SetString(JKEY_BLUR_IMAGE_PATH, out.file("blur.raw"));
  cases.push_back({"blur of a missing raw file",
                   "CreateBlurImage",
                   blur,
                   {"JKEY_DST_RAW_IMAGE_PATH", in.file("none.raw"), "No such file"}});

  // One engine process serves every case; Call discards earlier error lines before each request,
  // so each Answer holds only that request's lines.
  reasontest::LoggingEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SaysWhy checks the reply code first, then looks for a line that starts with that code's
    // reason prefix and holds every word.
    EXPECT_TRUE(reasontest::SaysWhy(engine.Call(c.command, c.doc), kDecode, c.words));
  }
  // The decoder's own words come along: the BMP's missing rows.
  const reasontest::Answer cut = engine.Call("DecodeImage", decode(in.file("cut.bmp")));
  std::string lines;
  for (const std::string& line : cut.lines) lines += line + "\n";
  // The loader's own complaint must appear with its prefix, the file name and the words saying
  // where the file ends.
  EXPECT_NE(lines.find("quillot: gdk-pixbuf: " + in.file("cut.bmp") + ": the file ends after"),
            std::string::npos)
      << lines;
}

}  // namespace
