// A gray page drawn for an Adobe RGB raster: what the printing drawer hands
// the print device, fills and composited strips alike, is converted from
// sRGB into Adobe RGB (1998) numbers at the page's depth after the page's
// gray conversion. Little CMS, called here with its own sRGB profile and an
// Adobe RGB profile made from the colour space's definition, is the
// reference.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/layout/PageToneMap.h"
#include "engine/print/CGDIPrintingDrawer.h"
#include "engine/print/SRGBToAdobeRGB.h"
#include "platform/printdevice/PrintDevice.h"
#include "platform/printdevice/PwgRasterReader.h"
#include "tests/print/DeviceSinks.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TestSupport.h"

namespace {

using devicetest::StringSink;

// An sRGB gray level in Adobe RGB, at 8 or 16 bits.
std::array<int, 3> AdobeRGBOfGray(int level, int bits) {
  const std::vector<uint8_t> bytes = testsupport::icc::AdobeRGB1998Profile();
  cmsHPROFILE adobe =
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t =
      cmsCreateTransform(srgb, TYPE_RGB_16, adobe, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  const auto v = static_cast<uint16_t>(bits == 16 ? level : level * 257);
  const uint16_t in[3] = {v, v, v};
  uint16_t out[3] = {0, 0, 0};
  if (t) cmsDoTransform(t, in, out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(adobe);
  std::array<int, 3> result{};
  for (int k = 0; k < 3; ++k) result[k] = bits == 16 ? out[k] : (out[k] + 128) / 257;
  return result;
}

class AdobeRGBDrawing : public ::testing::TestWithParam<int> {};

TEST_P(AdobeRGBDrawing, GrayPageFillsAndStripsArriveAsAdobeRGBNumbers) {
  const int bits = GetParam();
  const int bytes = bits / 8;
  StringSink sink;
  platform::PrintDevice device(sink);
  platform::PrintPageSetup setup;
  setup.widthPixels = 40;
  setup.heightPixels = 20;
  setup.resolutionX = setup.resolutionY = 72;  // 5 layout units a pixel
  setup.bitsPerColor = bits;
  setup.colorSpace = platform::PrintColorSpace::kAdobeRGB;
  setup.paperWidthTenthMm = 141;
  setup.paperHeightTenthMm = 71;
  ASSERT_TRUE(device.StartDocument());
  ASSERT_TRUE(device.StartPage(setup));
  CGDIPrintingDrawer drawer(device, CVPI::GLRect(0, 0, 200, 100), 72, 72, bits);
  drawer.SetToneMap(PageToneMap::Gray());
  std::unique_ptr<SRGBToAdobeRGB> conversion = SRGBToAdobeRGB::Create(bits);
  ASSERT_TRUE(conversion);
  drawer.SetAdobeRGBConversion(std::move(conversion));

  // The left half a dark gray fill (level 20), the right half a strip of one
  // orange.
  const double dark = 20 / 255.0;
  ASSERT_TRUE(drawer.FillRect(CVPI::GLRect(0, 0, 100, 100), dark, dark, dark));
  const int scale = bits == 16 ? 257 : 1;
  const std::array<int, 4> orange = {200 * scale, 100 * scale, 50 * scale, 255 * scale};
  std::vector<uint8_t> pixels(4 * 4 * 4 * static_cast<size_t>(bytes));
  for (size_t i = 0; i < pixels.size() / static_cast<size_t>(bytes); ++i) {
    const auto sample = static_cast<uint16_t>(orange[i % 4]);
    if (bits == 16)
      std::memcpy(&pixels[2 * i], &sample, 2);
    else
      pixels[i] = static_cast<uint8_t>(sample);
  }
  StripPixels strip;
  strip.data = pixels.data();
  strip.width = strip.height = 4;
  strip.bytesPerChannel = bytes;
  strip.stride = 4u * 4u * static_cast<uint64_t>(bytes);
  ASSERT_TRUE(drawer.DrawStrip(CVPI::GLRect(100, 0, 200, 100), strip, CVPI::Rect(0, 0, 4, 4),
                               0xFFFFFF, CVPI::GLRect(0, 0, 200, 100), false));
  ASSERT_TRUE(device.EndPage());
  ASSERT_TRUE(device.EndDocument());

  testsupport::TempDir dir;
  const std::string path = dir.file("page.pwg");
  testsupport::WriteFile(path, sink.bytes);
  platform::PwgRasterReader reader;
  ASSERT_TRUE(reader.Open(path));
  platform::PwgPageInfo info;
  ASSERT_TRUE(reader.NextPage(info));
  EXPECT_EQ(info.colorSpace, 20u);
  std::vector<uint8_t> row(info.bytesPerLine);
  for (uint32_t y = 0; y <= 10; ++y) ASSERT_TRUE(reader.ReadRow(row.data()));
  const auto sampleAt = [&](int x, int k) {
    const size_t i = static_cast<size_t>(3 * x + k);
    if (bits == 8) return static_cast<int>(row[i]);
    uint16_t v = 0;
    std::memcpy(&v, &row[2 * i], 2);
    return static_cast<int>(v);
  };
  // The gray levels the page's conversion gives, then Adobe RGB numbers.
  const int fillGray = bits == 16 ? 20 * 257 : 20;
  const int stripGray = static_cast<int>(PageToneMap::GrayLevel(static_cast<uint32_t>(orange[0]),
                                                                static_cast<uint32_t>(orange[1]),
                                                                static_cast<uint32_t>(orange[2])));
  const std::array<int, 3> fill = AdobeRGBOfGray(fillGray, bits);
  const std::array<int, 3> stripColor = AdobeRGBOfGray(stripGray, bits);
  const int tolerance = bits == 16 ? 200 : 1;  // fixed-point profile matrices
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(sampleAt(5, k), fill[k], tolerance) << k;
    EXPECT_NEAR(sampleAt(30, k), stripColor[k], tolerance) << k;
  }
  // Not the sRGB numbers: a dark sRGB gray, on the sRGB curve's straight
  // foot, has a clearly higher code on Adobe RGB's pure gamma curve.
  EXPECT_GT(sampleAt(5, 0), fillGray + (bits == 16 ? 1000 : 4));
}

INSTANTIATE_TEST_SUITE_P(Depths, AdobeRGBDrawing, ::testing::Values(8, 16));

}  // namespace
