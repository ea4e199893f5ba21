// The raster chosen from what a driverless printer lists: colour space and
// depth for gray and colour pages of 8 and 16 bits.
#include "engine/print/RasterFit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FitCase {
  const char* name;
  std::vector<std::string> types;
  bool grayPage;
  int wantedBits;
  const char* space;  // "" when the printer takes none of them
  int bits;
};

class RasterFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(RasterFitTable, ChoosesAListedSpaceAndDepth) {
  const FitCase& c = GetParam();
  platform::RasterConstraints constraints;
  constraints.types = c.types;
  constraints.resolutions = {{300, 300}};
  const RasterFit fit = FitRaster(constraints, c.grayPage, c.wantedBits);
  EXPECT_EQ(fit.ok, *c.space != '\0') << fit.reason;
  EXPECT_EQ(fit.space, c.space);
  if (fit.ok) {
    EXPECT_EQ(fit.bits, c.bits);
  }
}

const std::vector<std::string> kSrgbBoth = {"srgb_8", "srgb_16", "sgray_8"};
const std::vector<std::string> kAdobeOnly16 = {"srgb_8", "sgray_8", "adobe-rgb_16"};

INSTANTIATE_TEST_SUITE_P(
    Printers, RasterFitTable,
    ::testing::Values(
        // A printer that lists srgb_16 keeps sRGB, whatever else it lists.
        FitCase{"Srgb16Colour16", kSrgbBoth, false, 16, "srgb", 16},
        FitCase{"Srgb16Colour8", kSrgbBoth, false, 8, "srgb", 8},
        FitCase{"Srgb16WithAdobe16", {"srgb_8", "srgb_16", "adobe-rgb_16"}, false, 16, "srgb", 16},
        FitCase{"Srgb16OnlyWithAdobe8", {"srgb_16", "adobe-rgb_8"}, false, 8, "srgb", 16},
        FitCase{"Gray16ToSgray8", kSrgbBoth, true, 16, "sgray", 8},
        // Adobe RGB only where sRGB lacks the page's 16 bits.
        FitCase{"Adobe16Colour16", kAdobeOnly16, false, 16, "adobe-rgb", 16},
        FitCase{"Adobe16Colour8", kAdobeOnly16, false, 8, "srgb", 8},
        FitCase{"Adobe16Gray16", kAdobeOnly16, true, 16, "sgray", 8},
        FitCase{"Adobe8OnlyBesideSrgb8", {"srgb_8", "adobe-rgb_8"}, false, 16, "srgb", 8},
        // No sRGB at all: Adobe RGB, for gray pages too when no sgray.
        FitCase{"AdobeOnly8", {"adobe-rgb_8", "adobe-rgb_16"}, false, 8, "adobe-rgb", 8},
        FitCase{"AdobeOnlyGray", {"adobe-rgb_16"}, true, 8, "adobe-rgb", 16},
        FitCase{"NothingUsable", {"cmyk_8", "black_1"}, false, 8, "", 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RasterFit, APrinterThatListsNothingLeavesThePageAsItIs) {
  const RasterFit fit = FitRaster({}, false, 16);
  EXPECT_TRUE(fit.ok);
  EXPECT_TRUE(fit.space.empty());
  EXPECT_EQ(fit.bits, 16);
}

}  // namespace
