// Job attributes of a driverless printer resolved against its own lists:
// the media-col entry exactly as listed whatever unit the sheet size came
// in, keywords for the displayed media and tray names, and only values the
// printer lists.
#include <gtest/gtest.h>

#include "platform/spooler/DriverlessPrinter.h"

namespace {

using platform::DriverlessJobAttributes;
using platform::DriverlessPrinter;
using platform::IppMediaEntry;

DriverlessPrinter PhotoPrinter() {
  DriverlessPrinter p;
  p.uri = "ipp://localhost/ipp/print";
  for (auto [w, h] : {std::pair{21000, 29700}, {21590, 27940}, {10160, 15240}}) {
    p.media.push_back({w, h, 300, 300, 300, 300, "", "", ""});
    p.media.push_back({w, h, 0, 0, 0, 0, "", "", ""});
  }
  p.sources = {"main", "photo"};
  p.types = {"photographic-glossy", "stationery", "com.example.fine-art"};
  p.typeNames = {{"com.example.fine-art", "Museum Etching"}};
  p.qualities = {3, 4, 5};
  p.resolutions = {{300, 300}, {600, 600}};
  p.rasterTypes = {"srgb_8", "sgray_8"};
  p.colorModes = {"color", "monochrome"};
  p.copiesMax = 9;
  return p;
}

struct SizeCase {
  const char* name;
  int widthTenths, heightTenths;  // as the driver's DEVMODE gives them
  bool borderless;
  int listedWidth, listedHeight, margin;  // the entry sent, 1/100 mm
};

TEST(DriverlessJob, SendsTheListedMediaSize) {
  const SizeCase cases[] = {
      // A4 from a PPD in points (595 x 842 pt = 209.9 x 297.0 mm).
      {"A4 from points", 2099, 2970, false, 21000, 29700, 300},
      {"Letter", 2159, 2794, false, 21590, 27940, 300},
      {"4x6 in borderless", 1016, 1524, true, 10160, 15240, 0},
      {"4x6 in landscape", 1524, 1016, false, 10160, 15240, 300},
  };
  const DriverlessPrinter p = PhotoPrinter();
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DriverlessJobAttributes a;
    std::string reason;
    ASSERT_TRUE(platform::ResolveJobAttributes(p, c.widthTenths, c.heightTenths, c.borderless, "",
                                               "", "", "", 1, a, reason))
        << reason;
    EXPECT_EQ(a.media.width, c.listedWidth);
    EXPECT_EQ(a.media.height, c.listedHeight);
    EXPECT_EQ(a.media.left, c.margin);
    EXPECT_EQ(a.media.bottom, c.margin);
  }
  // A size the printer does not list is refused with the size named.
  DriverlessJobAttributes a;
  std::string reason;
  EXPECT_FALSE(platform::ResolveJobAttributes(p, 2970, 4200, false, "", "", "", "", 1, a, reason));
  EXPECT_NE(reason.find("297"), std::string::npos) << reason;
}

TEST(DriverlessJob, NamesBecomeTheKeywordsThePrinterLists) {
  const DriverlessPrinter p = PhotoPrinter();
  DriverlessJobAttributes a;
  std::string reason;
  ASSERT_TRUE(platform::ResolveJobAttributes(p, 1016, 1524, true, "Glossy Photo Paper",
                                             "Photo Tray (Borderless)", "high", "monochrome", 40, a,
                                             reason));
  EXPECT_EQ(a.mediaType, "photographic-glossy");
  EXPECT_EQ(a.mediaSource, "photo");
  EXPECT_EQ(a.quality, 5);
  EXPECT_EQ(a.colorMode, "monochrome");
  EXPECT_EQ(a.copies, 9);  // bounded by copies-supported
  EXPECT_EQ(
      a.MediaColOption(),
      "{media-size={x-dimension=10160 y-dimension=15240} media-bottom-margin=0 media-left-margin=0 "
      "media-right-margin=0 media-top-margin=0 media-source=photo media-type=photographic-glossy}");
  // The printer's own name for its vendor type, and names it does not list.
  ASSERT_TRUE(platform::ResolveJobAttributes(p, 2100, 2970, false, "Museum Etching", "Roll 9", "",
                                             "", 1, a, reason));
  EXPECT_EQ(a.mediaType, "com.example.fine-art");
  EXPECT_EQ(a.mediaSource, "");
  EXPECT_EQ(a.quality, 0);
}

}  // namespace
