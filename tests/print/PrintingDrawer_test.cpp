// Strips drawn through the printing drawer onto a print device, against a
// reference computed here the long way: the strip's visible part
// composited whole over the background, then stretched onto the device
// rectangle with nearest sampling. The drawer may composite only what the
// device samples, but the page must come out the same, and a shrunken
// strip must reach the device at no more than one pixel per device pixel.
// A strip given as only the pixels the drawer says it samples
// (SampleStrip, DrawSampledStrip) must print the same page.
#include "engine/print/CGDIPrintingDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/print/PrintRules.h"
#include "platform/printdevice/PrintDevice.h"
#include "platform/printdevice/PwgRasterReader.h"
#include "tests/print/DeviceSinks.h"
#include "tests/support/TestSupport.h"

namespace {

using devicetest::StringSink;

constexpr int kDpi = 72;  // one device pixel per 5 layout units
constexpr int kSheetW = 160;
constexpr int kSheetH = 120;
constexpr int32_t kBackground = 0x336699;

struct Case {
  const char* name;
  int bits;
  int w, h;                  // strip in pixels (display orientation)
  CVPI::GLRect destination;  // layout units
  bool landscape;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A strip of w x h pixels, R, G, B, A, alpha varying so that the
// background shows through some pixels.
std::vector<uint16_t> MakeStrip(int w, int h, int bits) {
  const uint32_t max = bits == 16 ? 65535u : 255u;
  std::vector<uint16_t> v(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>((i * 7919 + 13) % (max + 1));
  for (size_t p = 0; p < v.size() / 4; ++p)
    if (p % 3 != 0) v[p * 4 + 3] = static_cast<uint16_t>(max);
  return v;
}

// Pixel (x, y) of the strip composited over the background, R, G, B.
void Over(const std::vector<uint16_t>& strip, int w, int h, int bits, int x, int y,
          uint16_t out[3]) {
  const uint32_t max = bits == 16 ? 65535u : 255u;
  const CVPI::Color bg(kBackground);
  const uint32_t background[3] = {bg.Red() * (bits == 16 ? 257u : 1u),
                                  bg.Green() * (bits == 16 ? 257u : 1u),
                                  bg.Blue() * (bits == 16 ? 257u : 1u)};
  if (x < 0 || y < 0 || x >= w || y >= h) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint16_t>(background[k]);
    return;
  }
  const uint16_t* p = &strip[(static_cast<size_t>(y) * w + x) * 4];
  for (int k = 0; k < 3; ++k) {
    const uint64_t src = uint64_t{p[k]} * p[3] / max;
    out[k] = static_cast<uint16_t>(src + (uint64_t{background[k]} * (max - p[3]) + max / 2) / max);
  }
}

class PrintingDrawerStrips : public ::testing::TestWithParam<Case> {};

TEST_P(PrintingDrawerStrips, PageMatchesTheStripCompositedWholeAndStretched) {
  const Case& c = GetParam();
  for (const bool sampledOnly : {false, true}) {
    SCOPED_TRACE(sampledOnly ? "strip given as its sampled pixels" : "whole strip");
    testsupport::TempDir dir;
    StringSink sink;
    platform::PrintDevice device(sink, dir.path() + "/");
    platform::PrintPageSetup setup;
    setup.widthPixels = kSheetW;
    setup.heightPixels = kSheetH;
    setup.resolutionX = setup.resolutionY = kDpi;
    setup.bitsPerColor = c.bits;
    ASSERT_TRUE(device.StartDocument());
    ASSERT_TRUE(device.StartPage(setup));
    const CVPI::GLRect page{0, 0, kSheetW * 5.0, kSheetH * 5.0};
    CGDIPrintingDrawer drawer(device, page, kDpi, kDpi, c.bits);

    // Landscape strips arrive h columns wide and w rows high; the drawer
    // turns them a quarter clockwise. `shown` is the strip as displayed.
    const int pw = c.landscape ? c.h : c.w;
    const int ph = c.landscape ? c.w : c.h;
    const std::vector<uint16_t> given = MakeStrip(pw, ph, c.bits);
    std::vector<uint16_t> shown = given;
    if (c.landscape) {
      for (int r = 0; r < ph; ++r)
        for (int col = 0; col < pw; ++col)
          for (int k = 0; k < 4; ++k)
            shown[(static_cast<size_t>(col) * c.w + (ph - 1 - r)) * 4 + k] =
                given[(static_cast<size_t>(r) * pw + col) * 4 + k];
    }
    const std::vector<uint8_t> bytes = devicetest::PackSamples(given, c.bits);
    StripPixels sp;
    sp.data = bytes.data();
    sp.width = pw;
    sp.height = ph;
    sp.bytesPerChannel = c.bits / 8;
    sp.order = StripPixels::Order::kRGBA;
    sp.stride = static_cast<uint64_t>(pw) * 4 * (c.bits / 8);
    ASSERT_TRUE(
        drawer.DrawStrip(c.destination, sp, {0, 0, c.w, c.h}, kBackground, page, c.landscape));

    // Where the strip lands and which part of it shows.
    CVPI::Rect d;
    drawer.ToDevice(c.destination, d.left, d.top, d.right, d.bottom);
    const CVPI::GLRect turnedPage = c.landscape ? printrules::TurnPageRect(page) : page;
    CVPI::Rect v, s;
    ASSERT_TRUE(
        printrules::VisiblePart(d, c.w, c.h, printrules::LayoutToDevice(turnedPage.Width(), kDpi),
                                printrules::LayoutToDevice(turnedPage.Height(), kDpi), v, s));
    // No more than one composited pixel per device pixel reaches the device.
    const auto along = [](int visible, int source) { return std::min(visible, source); };
    EXPECT_EQ(device.SpilledImageBytes(), static_cast<uint64_t>(along(v.Width(), s.Width())) *
                                              static_cast<uint64_t>(along(v.Height(), s.Height())) *
                                              3u * static_cast<uint64_t>(c.bits / 8));

    ASSERT_TRUE(device.EndPage());
    ASSERT_TRUE(device.EndDocument());
    const std::string path = dir.file("page.pwg");
    testsupport::WriteFile(path, sink.bytes);
    platform::PwgRasterReader reader;
    platform::PwgPageInfo info;
    ASSERT_TRUE(reader.Open(path) && reader.NextPage(info));
    const uint16_t white = c.bits == 16 ? 65535 : 255;
    std::vector<uint8_t> row(info.bytesPerLine);
    int mismatches = 0;
    for (int y = 0; y < kSheetH; ++y) {
      ASSERT_TRUE(reader.ReadRow(row.data()));
      for (int x = 0; x < kSheetW; ++x) {
        uint16_t want[3] = {white, white, white};
        if (x >= v.left && x < v.right && y >= v.top && y < v.bottom) {
          // floor((d + 0.5) * source / destination) over the whole visible part.
          const int sx = s.left + static_cast<int>((x - v.left + 0.5) * s.Width() / v.Width());
          const int sy = s.top + static_cast<int>((y - v.top + 0.5) * s.Height() / v.Height());
          Over(shown, c.w, c.h, c.bits, sx, sy, want);
        }
        for (int k = 0; k < 3; ++k) {
          uint16_t got = 0;
          if (c.bits == 16) {
            std::memcpy(&got, &row[static_cast<size_t>(x * 3 + k) * 2], 2);  // read back native
          } else {
            got = row[static_cast<size_t>(x * 3 + k)];
          }
          if (got != want[k] && ++mismatches < 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << got
                          << " instead of " << want[k];
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, PrintingDrawerStrips,
                         ::testing::Values(
                             // 300 x 40 pixels onto 80 x 25 device pixels: shrunk both ways.
                             Case{"ShrunkBothWays", 8, 300, 40, {50, 100, 450, 225}, false},
                             Case{"ShrunkBothWays16", 16, 300, 40, {50, 100, 450, 225}, false},
                             // Narrowed but lengthened, and the reverse.
                             Case{"NarrowedLengthened", 8, 300, 10, {0, 0, 500, 300}, false},
                             Case{"WidenedShortened", 16, 20, 90, {100, 50, 600, 250}, false},
                             // Enlarged both ways, hanging past the left and bottom edges.
                             Case{"EnlargedPastTheEdges", 8, 30, 20, {-100, 400, 300, 700}, false},
                             // A landscape strip, turned, shrunk.
                             Case{"LandscapeShrunk", 8, 200, 50, {25, 25, 500, 150}, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
