// The decode commands through the real renderhost, as the front end drives them.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <vips/vips.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "engine/color/ICMProfile.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "tests/image/BmpIcoImages.h"
#include "tests/image/DecodeFixtures.h"
#include "tests/support/EngineDecode.h"
#include "tests/support/RenderhostProcess.h"
#include "tests/support/TestSupport.h"

using testsupport::CountFiles;
using testsupport::ReadFile;
using testsupport::RenderhostProcess;
using testsupport::TempDir;

namespace {

// The code that every rejected decode or blur request is expected to reply with.
constexpr uint32_t kDecodeFailed = 0x2000000;

// A failed stat yields 0, so a missing file and an empty file look alike to the size checks.
size_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Writes an 8-bit RGBA PNG whose alpha falls from 255 on the left to 0 on the right.
bool WriteAlphaPng(const std::string& path, int width, int height) {
  // libvips must be started before any image is built; a failed start reports false like any other
  // write failure.
  if (VIPS_INIT("test") != 0) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const int x = static_cast<int>((i / 4) % width);
    pixels[i] = 200;
    pixels[i + 1] = 40;
    pixels[i + 2] = 80;
    // Alpha falls linearly across the row; width must exceed 1. For width 500, x = 250 gives 255 -
    // 63750/499 = 255 - 127 = 128.
    pixels[i + 3] = static_cast<uint8_t>(255 - x * 255 / (width - 1));
  }
  // The buffer is copied into the image, so pixels may go away before the save.
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 4,
                                                     VIPS_FORMAT_UCHAR);
  if (image == nullptr) return false;
  // Marks the four bands as sRGB colour with alpha, so the PNG is written as RGBA.
  image->Type = VIPS_INTERPRETATION_sRGB;
  const bool ok = vips_pngsave(image, path.c_str(), nullptr) == 0;
  // Drops the only reference, which frees the image whether or not the save worked.
  g_object_unref(image);
  return ok;
}

// Whether every pixel of an ARGB raw file is opaque (a pixel left unwritten
// is all zero, so this also finds missing rows).
bool AllOpaque(const std::string& raw) {
  // An empty string or a partial pixel counts as a failure, so a missing or truncated raw file
  // cannot pass.
  if (raw.empty() || raw.size() % 4 != 0) return false;
  for (size_t i = 0; i < raw.size(); i += 4) {
    // Byte 0 of each pixel is alpha in the ARGB order that the engine writes.
    if (static_cast<uint8_t>(raw[i]) != 255) return false;
  }
  return true;
}

// Each test gets its own input, output and temporary directories and a renderhost process started
// for it.
class DecodeCommands : public ::testing::Test {
 protected:
  // Members are built in declaration order, so tmp_ exists before engine_ receives its path as
  // TMPDIR; CountFiles(tmp_.path()) then shows whether the engine left temporary files.
  DecodeCommands() : engine_({{"TMPDIR", tmp_.path()}}) {}

  // Outputs go to out_ named after tag, e.g. out_color.raw, out_gray.raw, out_preview_thumb.raw,
  // out_exif.json and out_exif_thumb.json.
  JsonParameter DecodeDoc(const std::string& source, int maxSize, const std::string& tag = "out") {
    return testsupport::DecodeRequest(source, maxSize,
                                      testsupport::DecodeOutputsIn(out_.path(), tag));
  }

  // A missing reply is recorded as a test failure and turned into an empty document, so the test
  // continues to its own checks.
  JsonParameter Call(const std::string& command, const JsonParameter& doc) {
    auto reply = engine_.Call(command, doc.Serialize());
    EXPECT_TRUE(reply.has_value()) << command << " got no reply";
    return reply ? *reply : JsonParameter();
  }

  // RESULT_KEY is read as a number and cast so that it compares with kDecodeFailed.
  static uint32_t Result(const JsonParameter& reply) {
    return static_cast<uint32_t>(reply.GetNumber("RESULT_KEY"));
  }

  TempDir in_;
  TempDir out_;
  TempDir tmp_;
  RenderhostProcess engine_;
};

TEST_F(DecodeCommands, LargeJpegIsReducedWithGrayPreviewExifAndProfile) {
  const std::string photo = in_.file("big.jpg");
  // With maxSize 2000 the long side becomes 2000 and the height 4000 * 2000 / 6000 = 1333.3,
  // expected as 1333.
  ASSERT_TRUE(imagetest::WriteJpeg(photo, 6000, 4000, 92));
  const JsonParameter reply = Call("DecodeImage", DecodeDoc(photo, 2000));
  ASSERT_EQ(Result(reply), 0u);
  EXPECT_EQ(reply.GetNumber(JKEY_RAW_IMAGE_WIDTH), 2000);
  EXPECT_EQ(reply.GetNumber(JKEY_RAW_IMAGE_HEIGHT), 1333);

  const std::string color = ReadFile(out_.file("out_color.raw"));
  const std::string gray = ReadFile(out_.file("out_gray.raw"));
  ASSERT_EQ(color.size(), 2000u * 1333u * 4u);
  ASSERT_EQ(gray.size(), color.size());
  // The preview thumbnail is expected to be 300x200, four bytes per pixel.
  EXPECT_EQ(FileSize(out_.file("out_preview_thumb.raw")), 300u * 200u * 4u);
  // No embedded profile: sRGB is written and the gray path is sRGB to sRGB,
  // so the gray file is exactly the weighted sum of the colour file.
  for (size_t i = 0; i < color.size(); i += 4) {
    const auto* c = reinterpret_cast<const uint8_t*>(color.data() + i);
    const auto* g = reinterpret_cast<const uint8_t*>(gray.data() + i);
    // Weights 30/59/11 on bytes 1 to 3, i.e. red, green and blue after the leading alpha, in
    // integer arithmetic.
    const int expected = (30 * c[1] + 59 * c[2] + 11 * c[3]) / 100;
    ASSERT_EQ(g[0], 255) << i;
    ASSERT_TRUE(g[1] == expected && g[2] == expected && g[3] == expected) << "pixel " << i / 4;
  }

  const std::string profile = out_.file("out_exif.json.icc");
  // The written sRGB profile must be longer than the 128-byte ICC header.
  EXPECT_GT(FileSize(profile), 128u);
  JsonParameter exif;
  ASSERT_EQ(exif.LoadFile(out_.file("out_exif.json")), 0);
  EXPECT_EQ(exif.GetString(JKEY_EXIF_PROFILE_PATH), profile);
  EXPECT_EQ(exif.GetString(JKEY_EXIF_PROFILE_NAME), "sRGB IEC61966-2.1");
  JsonParameter thumb;
  ASSERT_EQ(thumb.LoadFile(out_.file("out_exif_thumb.json")), 0);
  EXPECT_EQ(thumb.GetString(JKEY_EXIF_PROFILE_PATH), profile);
  EXPECT_EQ(thumb.GetNumber(JKEY_RAW_IMAGE_WIDTH), 300);
  EXPECT_EQ(thumb.GetNumber(JKEY_RAW_IMAGE_HEIGHT), 200);
  // The thumbnail's EXIF file points to the same profile but carries no profile name.
  EXPECT_FALSE(thumb.Has(JKEY_EXIF_PROFILE_NAME));
  EXPECT_EQ(CountFiles(tmp_.path()), 0u);
}

TEST_F(DecodeCommands, EmbeddedProfileIsExtractedAndGrayGoesThroughSRGB) {
  const std::vector<uint8_t> icc = imagetest::WideGamutProfile("Studio Wide RGB");
  const std::string photo = in_.file("wide.jpg");
  ASSERT_TRUE(imagetest::WriteJpeg(photo, 400, 300, 95, imagetest::Gradient, icc));
  JsonParameter doc = DecodeDoc(photo, 0);
  // A width already in the request is kept in the reply instead of the image's 400, while the
  // height comes from the image.
  doc.SetNumber(JKEY_RAW_IMAGE_WIDTH, 77);  // already present: kept
  const JsonParameter reply = Call("DecodeImage", doc);
  ASSERT_EQ(Result(reply), 0u);
  EXPECT_EQ(reply.GetNumber(JKEY_RAW_IMAGE_WIDTH), 77);
  EXPECT_EQ(reply.GetNumber(JKEY_RAW_IMAGE_HEIGHT), 300);

  // The embedded profile must come out byte for byte as it was split over the APP2 markers.
  EXPECT_EQ(ReadFile(out_.file("out_exif.json.icc")), std::string(icc.begin(), icc.end()));
  JsonParameter exif;
  ASSERT_EQ(exif.LoadFile(out_.file("out_exif.json")), 0);
  EXPECT_EQ(exif.GetString(JKEY_EXIF_PROFILE_NAME), "Studio Wide RGB");

  const std::string color = ReadFile(out_.file("out_color.raw"));
  const std::string gray = ReadFile(out_.file("out_gray.raw"));
  ASSERT_EQ(gray.size(), 400u * 300u * 4u);
  size_t converted = 0;
  for (size_t i = 0; i < gray.size(); i += 4) {
    const auto* c = reinterpret_cast<const uint8_t*>(color.data() + i);
    const auto* g = reinterpret_cast<const uint8_t*>(gray.data() + i);
    ASSERT_TRUE(g[0] == 255 && g[1] == g[2] && g[2] == g[3]);
    // Counts the pixels whose gray value differs from the plain weighted sum of the colour pixel.
    converted += g[1] != (30 * c[1] + 59 * c[2] + 11 * c[3]) / 100;
  }
  // gray.size() / 8 is half the pixel count: 120000 pixels make 480000 bytes, so more than 60000
  // pixels must differ.
  EXPECT_GT(converted, gray.size() / 8) << "the wide-gamut pixels were not converted to sRGB";
}

// The gray file of a photograph with its own profile is Little CMS's
// conversion of the colour file to sRGB (perceptual, alpha left at its
// maximum), then weighted. The gray copy is built band by band while the
// photograph is decoded: sizes with several bands, a reduction whose height
// rounds up (the last row is repeated) and a full-size decode.
TEST_F(DecodeCommands, GrayOfAProfiledPhotographIsItsSRGBConversionWeighted) {
  std::string srgbPath;
  ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileSRGB, srgbPath));
  const std::string srgb = ReadFile(srgbPath);
  const std::vector<uint8_t> icc = imagetest::WideGamutProfile("Studio Wide RGB");
  cmsHPROFILE wide = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHPROFILE out = cmsOpenProfileFromMem(srgb.data(), static_cast<cmsUInt32Number>(srgb.size()));
  ASSERT_TRUE(wide != nullptr && out != nullptr);
  // ARGB on both sides, matching the raw files, with the perceptual intent.
  cmsHTRANSFORM toSrgb =
      cmsCreateTransform(wide, TYPE_ARGB_8, out, TYPE_ARGB_8, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(toSrgb, nullptr);

  struct Case {
    int width, height, maxSize, outWidth, outHeight;
  };
  // 1200x900 at 800 gives 800x600; 1200x901 gives 901 * 800 / 1200 = 600.7, expected as 601;
  // 640x430 at 0 keeps full size.
  for (const Case& c : {Case{1200, 900, 800, 800, 600}, Case{1200, 901, 800, 800, 601},
                        Case{640, 430, 0, 640, 430}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string photo = in_.file("wide.jpg");
    // The same path is rewritten for each case, and the outputs of the previous decode are
    // overwritten.
    ASSERT_TRUE(imagetest::WriteJpeg(photo, c.width, c.height, 92, imagetest::Gradient, icc));
    ASSERT_EQ(Result(Call("DecodeImage", DecodeDoc(photo, c.maxSize))), 0u);
    const std::string color = ReadFile(out_.file("out_color.raw"));
    const std::string gray = ReadFile(out_.file("out_gray.raw"));
    const size_t bytes = static_cast<size_t>(c.outWidth) * c.outHeight * 4;
    ASSERT_EQ(color.size(), bytes);
    ASSERT_EQ(gray.size(), bytes);
    // Prefilled with 0xFF, so an alpha byte that the transform does not write stays at its
    // maximum.
    std::vector<uint8_t> expected(bytes, 0xFF);
    // One pixel per four bytes; the colour file is passed straight to Little CMS as ARGB.
    cmsDoTransform(toSrgb, color.data(), expected.data(), static_cast<cmsUInt32Number>(bytes / 4));
    for (size_t i = 0; i < bytes; i += 4) {
      const uint8_t v = static_cast<uint8_t>(
          (30 * expected[i + 1] + 59 * expected[i + 2] + 11 * expected[i + 3]) / 100);
      ASSERT_EQ(static_cast<uint8_t>(gray[i]), 255) << "pixel " << i / 4;
      ASSERT_EQ(static_cast<uint8_t>(gray[i + 1]), v) << "pixel " << i / 4;
      ASSERT_EQ(static_cast<uint8_t>(gray[i + 2]), v) << "pixel " << i / 4;
      ASSERT_EQ(static_cast<uint8_t>(gray[i + 3]), v) << "pixel " << i / 4;
    }
  }
  // Frees the transform and both profiles opened above.
  cmsDeleteTransform(toSrgb);
  cmsCloseProfile(wide);
  cmsCloseProfile(out);
}

// The colour file is written beside the other outputs only when it is a
// file of its own: named twice, as colour and as gray, the one file ends as
// the gray copy, written after the colour pixels, as the steps come.
TEST_F(DecodeCommands, ColourAndGrayNamingOneFileLeaveTheGrayCopy) {
  const std::string photo = in_.file("colours.jpg");
  ASSERT_TRUE(imagetest::WriteJpeg(photo, 640, 480, 92));
  testsupport::DecodeOutputs outputs = testsupport::DecodeOutputsIn(out_.path(), "out");
  // Colour and gray outputs name the same file.
  outputs.gray = outputs.color;
  ASSERT_EQ(Result(Call("DecodeImage", testsupport::DecodeRequest(photo, 0, outputs))), 0u);
  const std::string both = ReadFile(outputs.color);
  ASSERT_EQ(both.size(), 640u * 480u * 4u);
  for (size_t i = 0; i < both.size(); i += 4) {
    // Only gray pixels, with equal red, green and blue, may remain in that file.
    ASSERT_TRUE(both[i + 1] == both[i + 2] && both[i + 2] == both[i + 3]) << "pixel " << i / 4;
  }
}

// Every raw file is opaque and complete: transparent sources are composited
// over white, reduced heights that round up get their last row, and a
// profile that cannot describe RGB pixels is ignored instead of failing.
TEST_F(DecodeCommands, RawFilesAreOpaqueAndCompleteForEveryLoader) {
  const std::vector<uint8_t> gray = imagetest::GrayProfile();
  ASSERT_TRUE(imagetest::WriteJpeg(in_.file("odd.jpg"), 640, 427, 90));
  ASSERT_TRUE(
      imagetest::WriteJpeg(in_.file("grayicc.jpg"), 400, 300, 90, imagetest::Gradient, gray));
  loadertest::TiffRecipe rgba;
  rgba.width = 600;
  rgba.height = 401;
  rgba.samples = 4;
  // Colour channels 0, 60 and 120, with alpha falling from 255 at x = 0 to 0 at x = 599.
  rgba.samplesFn = [](int x, int, int c) { return c == 3 ? 255 - x * 255 / 599 : 60 * c; };
  ASSERT_TRUE(loadertest::WriteTiff(in_.file("alpha.tif"), rgba));
  loadertest::TiffRecipe grayIcc;
  // The TIFF uses the recipe's default size and pixels with a gray profile attached, which the
  // 300x250 case expects to be ignored.
  grayIcc.icc.assign(gray.begin(), gray.end());
  ASSERT_TRUE(loadertest::WriteTiff(in_.file("grayicc.tif"), grayIcc));
  ASSERT_TRUE(WriteAlphaPng(in_.file("alpha.png"), 500, 333));
  // Alpha 255 - x wraps as uint8_t past x = 255; the BMP is 24-bit, so only the icon uses alpha,
  // which reaches 0 at x = 255.
  const loadertest::RgbaFn fading = [](int x, int y, uint8_t rgba[4]) {
    rgba[0] = static_cast<uint8_t>(x);
    rgba[1] = static_cast<uint8_t>(y);
    rgba[2] = 90;
    rgba[3] = static_cast<uint8_t>(255 - x);
  };
  testsupport::WriteFile(in_.file("photo.bmp"), loadertest::BmpBytes(301, 203, fading));
  testsupport::WriteFile(in_.file("icon.ico"), loadertest::IcoBytes(256, 256, fading));

  struct Case {
    const char* file;
    int maxSize;
    int width, height;
  };
  // Expected heights round to the nearest row: 427 * 500 / 640 = 333.6 gives 334, 401 * 300 / 600
  // = 200.5 gives 201 and 203 * 150 / 301 = 101.2 gives 101.
  for (const Case& c : {Case{"odd.jpg", 500, 500, 334}, Case{"odd.jpg", 250, 250, 167},
                        Case{"alpha.tif", 300, 300, 201}, Case{"grayicc.jpg", 0, 400, 300},
                        Case{"grayicc.tif", 0, 300, 250}, Case{"photo.bmp", 0, 301, 203},
                        Case{"photo.bmp", 150, 150, 101}, Case{"icon.ico", 0, 256, 256},
                        Case{"alpha.png", 200, 200, 133}}) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.maxSize));
    const JsonParameter reply = Call("DecodeImage", DecodeDoc(in_.file(c.file), c.maxSize));
    ASSERT_EQ(Result(reply), 0u);
    ASSERT_EQ(reply.GetNumber(JKEY_RAW_IMAGE_WIDTH), c.width);
    ASSERT_EQ(reply.GetNumber(JKEY_RAW_IMAGE_HEIGHT), c.height);
    const std::string color = ReadFile(out_.file("out_color.raw"));
    EXPECT_EQ(color.size(), static_cast<size_t>(c.width) * c.height * 4);
    EXPECT_TRUE(AllOpaque(color));
    EXPECT_TRUE(AllOpaque(ReadFile(out_.file("out_gray.raw"))));
    EXPECT_TRUE(AllOpaque(ReadFile(out_.file("out_preview_thumb.raw"))));
  }
  // Fully transparent pixels become white.
  const std::string color = ReadFile(out_.file("out_color.raw"));
  // The last pixel of the top row, at output x = 199, comes from the right edge of the PNG, where
  // alpha is 0.
  const size_t lastPixel = (200 - 1) * 4;
  // Bytes 1 to 3 are red, green and blue, so near 255 each means white.
  for (int c = 1; c <= 3; ++c) EXPECT_GE(static_cast<uint8_t>(color[lastPixel + c]), 250) << c;
}

TEST_F(DecodeCommands, BadInputFailsCleanlyAndTheEngineKeepsServing) {
  std::string good;
  ASSERT_TRUE(imagetest::WriteJpeg(in_.file("good.jpg"), 320, 240, 90));
  good = ReadFile(in_.file("good.jpg"));
  // The first 120 bytes of a valid JPEG, so its header stops early.
  testsupport::WriteFile(in_.file("cut.jpg"), good.substr(0, 120));
  testsupport::WriteFile(in_.file("png.jpg"), "\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
  const std::string bmp = loadertest::BmpBytes(300, 300, [](int x, int y, uint8_t rgba[4]) {
    rgba[0] = rgba[1] = rgba[2] = static_cast<uint8_t>(x + y);
  });
  // Rows are 900 bytes (300 * 3, no padding), so 4500 bytes is five rows short.
  testsupport::WriteFile(in_.file("cut.bmp"), bmp.substr(0, bmp.size() - 300 * 3 * 5));
  ASSERT_TRUE(imagetest::WriteJpeg(in_.file("tiny.jpg"), 150, 150, 90));
  // A directory named like a photograph.
  ASSERT_EQ(mkdir(in_.file("folder.jpg").c_str(), 0755), 0);

  struct Case {
    const char* name;
    JsonParameter doc;
  };
  std::vector<Case> cases = {
      {"header cut short", DecodeDoc(in_.file("cut.jpg"), 0)},
      {"png named .jpg", DecodeDoc(in_.file("png.jpg"), 0)},
      {"bmp five rows short", DecodeDoc(in_.file("cut.bmp"), 0)},
      {"missing file", DecodeDoc(in_.file("missing.jpg"), 0)},
      {"folder", DecodeDoc(in_.file("folder.jpg"), 0)},
      {"below 200 pixels", DecodeDoc(in_.file("tiny.jpg"), 0)},
      {"no extension", DecodeDoc(in_.file("good"), 0)},
      {"empty source", DecodeDoc("", 0)},
  };
  JsonParameter noDot = DecodeDoc(in_.file("good.jpg"), 0);
  noDot.SetString(JKEY_EXIF_JSON_PATH, out_.path() + "/exif");
  cases.push_back({"EXIF path without a dot", noDot});
  JsonParameter unwritable = DecodeDoc(in_.file("good.jpg"), 0);
  unwritable.SetString(JKEY_COLOR_RAW_IMAGE_PATH, out_.file("no/such/dir/c.raw"));
  cases.push_back({"unwritable output", unwritable});
  JsonParameter latePreview = DecodeDoc(in_.file("good.jpg"), 0);
  latePreview.SetString(JKEY_DST_RAW_IMAGE_PATH, out_.file("no/such/dir/p.raw"));
  // This request fails only when writing the preview, after the other outputs.
  cases.push_back({"unwritable preview, after the other outputs", latePreview});
  JsonParameter overwrite = DecodeDoc(in_.file("good.jpg"), 0);
  // The gray output names the source photograph, which must stay unchanged.
  overwrite.SetString(JKEY_GRAY_RAW_IMAGE_PATH, in_.file("good.jpg"));
  cases.push_back({"output over the photograph", overwrite});

  for (const Case& c : cases) {
    const JsonParameter reply = Call("DecodeImage", c.doc);
    EXPECT_EQ(Result(reply), kDecodeFailed) << c.name;
    // Only the late-preview case is allowed to carry a width in its failed reply.
    if (std::string(c.name).find("after the other outputs") == std::string::npos) {
      EXPECT_FALSE(reply.Has(JKEY_RAW_IMAGE_WIDTH)) << c.name;
    }
    EXPECT_EQ(CountFiles(tmp_.path()), 0u) << c.name;
    // A failed decode must leave neither temporary files nor any of its outputs.
    EXPECT_EQ(CountFiles(out_.path()), 0u) << c.name << ": outputs of a failed decode left behind";
  }
  EXPECT_EQ(ReadFile(in_.file("good.jpg")), good) << "the photograph was overwritten";

  // The same process must still decode a good file after all the failures.
  const JsonParameter reply = Call("DecodeImage", DecodeDoc(in_.file("good.jpg"), 0));
  EXPECT_EQ(Result(reply), 0u);
  EXPECT_EQ(reply.GetNumber(JKEY_RAW_IMAGE_WIDTH), 320);
  // The engine is expected to exit with status 0 when closed.
  EXPECT_EQ(engine_.CloseAndWait(), 0);
}

TEST_F(DecodeCommands, BlurImageCopiesOrBlursTheRawFile) {
  const int w = 64;
  const int h = 48;
  std::string raw(static_cast<size_t>(w) * h * 4, '\0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      char* p = &raw[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<char>(255);
      // Left half 40, right half 220 on all three colour bytes, so the only edge lies between x =
      // 31 and x = 32.
      p[1] = p[2] = p[3] = static_cast<char>(x < w / 2 ? 40 : 220);
    }
  }
  testsupport::WriteFile(in_.file("src.raw"), raw);
  auto blurDoc = [&](int radius, int width, int height, const std::string& out) {
    JsonParameter doc;
    doc.SetString(JKEY_DST_RAW_IMAGE_PATH, in_.file("src.raw"));
    doc.SetNumber(JKEY_RAW_IMAGE_WIDTH, width);
    doc.SetNumber(JKEY_RAW_IMAGE_HEIGHT, height);
    doc.SetNumber(JKEY_GWRAP_SHADING, radius);
    doc.SetString(JKEY_BLUR_IMAGE_PATH, out_.file(out));
    return doc;
  };
  // Radius 0 is expected to copy the raw file byte for byte.
  ASSERT_EQ(Result(Call("CreateBlurImage", blurDoc(0, w, h, "copy.raw"))), 0u);
  EXPECT_EQ(ReadFile(out_.file("copy.raw")), raw);

  ASSERT_EQ(Result(Call("CreateBlurImage", blurDoc(5, w, h, "blur.raw"))), 0u);
  const std::string blurred = ReadFile(out_.file("blur.raw"));
  ASSERT_EQ(blurred.size(), raw.size());
  auto at = [&](int x, int y, int c) {
    return static_cast<uint8_t>(blurred[(static_cast<size_t>(y) * w + x) * 4 + c]);
  };
  // At radius 5, x = 0 and x = 63 lie far from the edge, so their values stay 40 and 220.
  EXPECT_EQ(at(0, 10, 1), 40);  // flat areas keep their value
  EXPECT_EQ(at(63, 10, 1), 220);
  EXPECT_EQ(at(0, 10, 0), 255);  // alpha stays opaque
  // The pixels beside the edge are pulled toward each other.
  EXPECT_GT(at(31, 10, 1), 40);  // the edge is softened
  EXPECT_LT(at(32, 10, 1), 220);

  // An absurd radius, a file shorter than the size given, and a missing file.
  EXPECT_EQ(Result(Call("CreateBlurImage", blurDoc(1 << 30, w, h, "huge.raw"))), kDecodeFailed);
  // The declared height of 96 rows exceeds the 48 that the file holds, and no output may be
  // written.
  EXPECT_EQ(Result(Call("CreateBlurImage", blurDoc(5, w, h * 2, "long.raw"))), kDecodeFailed);
  EXPECT_FALSE(testsupport::PathExists(out_.file("long.raw")));
  JsonParameter missing = blurDoc(5, w, h, "m.raw");
  missing.SetString(JKEY_DST_RAW_IMAGE_PATH, in_.file("none.raw"));
  EXPECT_EQ(Result(Call("CreateBlurImage", missing)), kDecodeFailed);
}

TEST_F(DecodeCommands, ImageTypesListsEveryLoadableExtension) {
  JsonParameter doc;
  doc.SetString(JKEY_IMAGE_TYPES_FILE_PATH, out_.file("types.json"));
  ASSERT_EQ(Result(Call("ImageTypes", doc)), 0u);
  JsonParameter list;
  ASSERT_EQ(list.LoadFile(out_.file("types.json")), 0);
  std::vector<std::string> names;
  // Each entry of JKEY_IMAGE_EXTENTION_LIST is read as a string.
  for (const auto& v : list.Root()[JKEY_IMAGE_EXTENTION_LIST])
    names.push_back(v.get<std::string>());
  for (const char* ext : {"jpg", "jpeg", "tif", "tiff", "png"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), ext), names.end()) << ext;
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // Each suffix once, and no loader for data that is not a photograph.
  std::vector<std::string> suffixes;
  for (const std::string& entry : names) {
    size_t start = 0;
    // An entry may join several suffixes with commas; each piece is collected on its own.
    for (size_t comma; (comma = entry.find(',', start)) != std::string::npos; start = comma + 1) {
      suffixes.push_back(entry.substr(start, comma - start));
    }
    suffixes.push_back(entry.substr(start));
  }
  std::sort(suffixes.begin(), suffixes.end());
  // After sorting, a suffix that appears in two entries would sit next to itself.
  EXPECT_EQ(std::adjacent_find(suffixes.begin(), suffixes.end()), suffixes.end());
  for (const char* excluded : {"csv", "mat", "v", "vips"}) {
    EXPECT_EQ(std::find(suffixes.begin(), suffixes.end(), excluded), suffixes.end()) << excluded;
  }

  // Failures return -1 without an error detail code.
  JsonParameter bad;
  // Both an unwritable list path and a document without the key are expected to reply 0.
  bad.SetString(JKEY_IMAGE_TYPES_FILE_PATH, out_.file("no/dir/types.json"));
  EXPECT_EQ(Result(Call("ImageTypes", bad)), 0u);
  EXPECT_EQ(Result(Call("ImageTypes", JsonParameter())), 0u);
}

}  // namespace
