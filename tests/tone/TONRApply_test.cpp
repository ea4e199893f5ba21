/*
 * ApplyTONR reads the TONR settings from a JSON request, tones the pixels and then applies the
 * display gamma, working either on a raw TONRImageView or on a CI::ImageRep. The tests build gray
 * ARGB buffers with alpha 255 and compare against Gamma(), which reads the same shared gamma
 * table, so the expectations follow kTONRDisplayGamma. Toned levels such as 161/116/129 for
 * mid-gray on the red axis come from the converter. Every failure must return -1 and leave the
 * pixel bytes exactly as they were.
 */
#include "engine/tone/TONRApply.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/image/ImageRep.h"
#include "engine/image/PixelFilters.h"

namespace {

// kRedAxis puts the circle at X 75, the largest value accepted; the CircleOutside case shows 76
// failing.
const std::string kNeutral = R"({"JKEY_TONR_GAMMA":180})";
const std::string kRedAxis = R"({"JKEY_TONR_GAMMA":180,"JKEY_TONR_CIRCLE_X":75})";

// Wraps tonr as the JKEY_TONR_VALUE object and appends extra, which must begin with a comma, as
// further top-level keys; Request(kNeutral) parses {"JKEY_TONR_VALUE":{"JKEY_TONR_GAMMA":180}}.
JsonParameter Request(const std::string& tonr, const std::string& extra = "") {
  JsonParameter doc;
  EXPECT_EQ(doc.Parse(R"({"JKEY_TONR_VALUE":)" + tonr + extra + "}"), 0);
  return doc;
}

std::vector<uint8_t> Gray(int width, int height, uint8_t level) {
  // Four bytes per pixel, all at level; the loop then sets byte 0 of each pixel (alpha in ARGB) to
  // 255, so Gray(3, 2, 128) is 24 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, level);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
  return pixels;
}

// The display gamma level of an input level, from the shared gamma table.
int Gamma(int level) {
  CI::PixelFilters filters(false);
  filters.MakeGammaTable(kTONRDisplayGamma);
  // at() throws for a level outside the table instead of reading past its end.
  return filters.GammaTable().at(static_cast<size_t>(level));
}

TONRImageView View(std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  // The last field marks the width and height as given; ImageWithoutSizeCountsAsOnePixel passes
  // false with 0 x 0 instead.
  return TONRImageView{pixels.data(), pixels.size(), width, height, true};
}

TEST(ApplyTONR, NeutralSettingsApplyOnlyTheDisplayGamma) {
  std::vector<uint8_t> pixels = Gray(3, 2, 128);
  ASSERT_EQ(ApplyTONR(Request(kNeutral), View(pixels, 3, 2)), 0);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 255);  // alpha kept
    // Neutral toning leaves 128 unchanged, so 145 is only the display gamma of 128.
    EXPECT_EQ(pixels[i + 1], 145);
    EXPECT_EQ(pixels[i + 2], 145);
    EXPECT_EQ(pixels[i + 3], 145);
  }
}

TEST(ApplyTONR, TonesThenAppliesGamma) {
  std::vector<uint8_t> pixels = Gray(1, 1, 128);
  ASSERT_EQ(ApplyTONR(Request(kRedAxis), View(pixels, 1, 1)), 0);
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], Gamma(161));
  EXPECT_EQ(pixels[2], Gamma(116));
  EXPECT_EQ(pixels[3], Gamma(129));
}

TEST(ApplyTONR, DocumentSizeChoosesTheConvertedRows) {
  // The document names a 2 x 1 image: only the first row is toned, every
  // byte of the image gets the gamma.
  std::vector<uint8_t> pixels = Gray(2, 2, 128);
  // Gray(2, 2) holds 16 bytes; the document's 2 x 1 limits toning to bytes 0..7, so red bytes 1
  // and 5 hold Gamma(161) while bytes 9 and 13 of the second row hold only Gamma(128).
  ASSERT_EQ(ApplyTONR(Request(kRedAxis, R"(,"JKEY_RAW_IMAGE_WIDTH":2,"JKEY_RAW_IMAGE_HEIGHT":1)"),
                      View(pixels, 2, 2)),
            0);
  EXPECT_EQ(pixels[1], Gamma(161));
  EXPECT_EQ(pixels[5], Gamma(161));
  EXPECT_EQ(pixels[9], Gamma(128));
  EXPECT_EQ(pixels[13], Gamma(128));
}

TEST(ApplyTONR, ImageWithoutSizeCountsAsOnePixel) {
  std::vector<uint8_t> pixels = Gray(2, 1, 128);
  // With no size flag and 0 x 0, only the first pixel is toned; the second pixel, bytes 4..7,
  // receives just the gamma.
  ASSERT_EQ(ApplyTONR(Request(kRedAxis), TONRImageView{pixels.data(), pixels.size(), 0, 0, false}),
            0);
  EXPECT_EQ(pixels[1], Gamma(161));
  EXPECT_EQ(pixels[5], Gamma(128));
}

struct FailureCase {
  const char* name;
  std::string request;
  // The view's own width and height, separate from any size the request names.
  int32_t width, height;
};

class ApplyTONRFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ApplyTONRFailure, FailsAndLeavesPixelsUnchanged) {
  const FailureCase& c = GetParam();
  JsonParameter doc;
  ASSERT_EQ(doc.Parse(c.request), 0);
  std::vector<uint8_t> pixels = Gray(2, 2, 77);
  const std::vector<uint8_t> before = pixels;
  EXPECT_EQ(ApplyTONR(doc, View(pixels, c.width, c.height)), -1);
  EXPECT_EQ(pixels, before);
}

// RowBytesOverflow asks for 1073741824 pixels of 4 bytes, 2^32 bytes in one row.
// ImageSizeLargerThanBuffer needs 64 bytes for 4 x 4 while Gray(2, 2) holds 16. ZeroImageWidth
// fails because the view claims a size, unlike the unsized 0 x 0 view above.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyTONRFailure,
    ::testing::Values(
        FailureCase{"NoSettings", R"({})", 2, 2},
        FailureCase{"SettingsNotAnObject", R"({"JKEY_TONR_VALUE":"x"})", 2, 2},
        FailureCase{"NoToneType", R"({"JKEY_TONR_VALUE":{}})", 2, 2},
        FailureCase{"CircleOutside",
                    R"({"JKEY_TONR_VALUE":{"JKEY_TONR_GAMMA":180,"JKEY_TONR_CIRCLE_X":76}})", 2, 2},
        FailureCase{"ZeroImageWidth", R"({"JKEY_TONR_VALUE":{"JKEY_TONR_GAMMA":180}})", 0, 2},
        FailureCase{"NegativeDocumentHeight",
                    R"({"JKEY_TONR_VALUE":{"JKEY_TONR_GAMMA":180},"JKEY_RAW_IMAGE_HEIGHT":-2})", 2,
                    2},
        FailureCase{
            "RowBytesOverflow",
            R"({"JKEY_TONR_VALUE":{"JKEY_TONR_GAMMA":180},"JKEY_RAW_IMAGE_WIDTH":1073741824})", 2,
            2},
        FailureCase{"DocumentSizeLargerThanBuffer",
                    R"({"JKEY_TONR_VALUE":{"JKEY_TONR_GAMMA":180},"JKEY_RAW_IMAGE_HEIGHT":3})", 2,
                    2},
        FailureCase{"ImageSizeLargerThanBuffer", R"({"JKEY_TONR_VALUE":{"JKEY_TONR_GAMMA":180}})",
                    4, 4}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ApplyTONR, FailsWithoutPixels) {
  // A null pixel pointer fails even though the view claims a 1 x 1 size.
  EXPECT_EQ(ApplyTONR(Request(kNeutral), TONRImageView{nullptr, 0, 1, 1, true}), -1);
}

std::unique_ptr<CI::ImageRep> GrayImage(int32_t width, int32_t height, uint8_t level,
                                        int32_t bits = 8,
                                        int32_t layout = CI::TImageInfo::kLayoutARGB) {
  auto image = std::make_unique<CI::ImageRep>();
  auto info = std::make_unique<CI::TImageInfo>(width, height, bits, 4, layout);
  // The height given to Gray is scaled by bits / 8, so GrayImage(2, 2, 77, 16) gets Gray(2, 4), 32
  // bytes, twice the 8-bit buffer.
  const std::vector<uint8_t> bytes = Gray(width, height * bits / 8, level);
  auto pixels = std::make_unique<CI::CImageData>();
  pixels->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  image->SetInfo(std::move(info));
  image->SetPixels(std::move(pixels));
  return image;
}

std::vector<uint8_t> Bytes(const CI::ImageRep& image) {
  const CI::CImageData* pixels = image.GetPixels();
  // Copies the bytes so a later comparison sees a snapshot, not the live buffer.
  return std::vector<uint8_t>(pixels->Data(), pixels->Data() + pixels->Length());
}

TEST(ApplyTONRImage, TonesAndAppliesTheImageGamma) {
  auto image = GrayImage(3, 2, 128);
  ASSERT_EQ(ApplyTONR(Request(kRedAxis), *image), 0);
  const std::vector<uint8_t> bytes = Bytes(*image);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    // Same values as the raw-view test, so the ImageRep path uses the same toning and gamma.
    EXPECT_EQ(bytes[i], 255);
    EXPECT_EQ(bytes[i + 1], Gamma(161));
    EXPECT_EQ(bytes[i + 2], Gamma(116));
    EXPECT_EQ(bytes[i + 3], Gamma(129));
  }
}

TEST(ApplyTONRImage, RefusesImagesItCannotDescribe) {
  struct Case {
    const char* name;
    std::unique_ptr<CI::ImageRep> image;
  };
  Case cases[] = {
      {"SixteenBit", GrayImage(2, 2, 77, 16)},
      {"RGBA", GrayImage(2, 2, 77, 8, CI::TImageInfo::kLayoutRGBA)},
      {"LargerThanItsBuffer", GrayImage(2, 2, 77)},
  };
  // Raises the stated height after the 2 x 2 buffer was filled, so the info asks for 24 bytes
  // against 16.
  cases[2].image->GetInfo()->height = 3;
  for (Case& c : cases) {
    const std::vector<uint8_t> before = Bytes(*c.image);
    EXPECT_EQ(ApplyTONR(Request(kNeutral), *c.image), -1) << c.name;
    EXPECT_EQ(Bytes(*c.image), before) << c.name;
  }
  CI::ImageRep empty;
  // An ImageRep holding neither info nor pixels.
  EXPECT_EQ(ApplyTONR(Request(kNeutral), empty), -1);
}

}  // namespace
