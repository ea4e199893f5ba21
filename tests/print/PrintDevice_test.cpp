// The print device against a reference page computed here: fills, clips and
// stretched images rendered band by band must match a whole-page model, the
// stream must be a PWG raster document with the page set-up's header, and
// 16-bit samples must survive the round trip.
#include "platform/printdevice/PrintDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/printdevice/PwgRasterReader.h"
#include "tests/print/DeviceSinks.h"
#include "tests/support/TestSupport.h"

namespace {

using devicetest::StringSink;

// Holds one page as ReadDocument rebuilds it: the raster header and one vector per row of width ×
// numColors samples, so 8- and 16-bit pages compare the same way against a Model.
struct Page {
  platform::PwgPageInfo info;
  std::vector<std::vector<uint16_t>> rows;  // samples widened to 16 bits storage
};

// The samples of one colour in a page of `channels` samples per pixel.
std::vector<uint16_t> Samples(const uint16_t rgb[3], int channels) {
  // Grey pages keep only the first component: red {255, 0, 18} becomes {255} when channels is 1
  // and stays {255, 0, 18} when it is 3.
  return channels == 1 ? std::vector<uint16_t>{rgb[0]}
                       : std::vector<uint16_t>{rgb[0], rgb[1], rgb[2]};
}

// Reads every page through PwgRasterReader; an unopenable path gives no pages.
std::vector<Page> ReadDocument(const std::string& path) {
  std::vector<Page> pages;
  platform::PwgRasterReader reader;
  if (!reader.Open(path)) return pages;
  platform::PwgPageInfo info;
  while (reader.NextPage(info)) {
    Page page;
    page.info = info;
    // Sized from the header's bytesPerLine and reused for each row of the page.
    std::vector<uint8_t> row(info.bytesPerLine);
    for (uint32_t y = 0; y < info.height; ++y) {
      // A row that cannot be read discards the whole document, earlier pages included, so a
      // truncated stream fails the page-count assertions instead of comparing a partial page.
      if (!reader.ReadRow(row.data())) return {};
      std::vector<uint16_t> samples(info.width * info.numColors);
      for (size_t i = 0; i < samples.size(); ++i) {
        if (info.bitsPerColor == 16) {
          // Two bytes per sample are copied as they lie in the buffer ReadRow filled; 8-bit
          // samples are widened one byte each.
          std::memcpy(&samples[i], &row[2 * i], 2);
        } else {
          samples[i] = row[i];
        }
      }
      page.rows.push_back(std::move(samples));
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// A 53 × 71 pixel page at 72 dpi with its printable origin at (3, 5), which the tests add to
// device coordinates through Shift; 187 tenths of a millimetre is 18.7 mm, about 53.0 points.
platform::PrintPageSetup SmallSetup(int bits) {
  platform::PrintPageSetup s;
  s.widthPixels = 53;
  s.heightPixels = 71;
  s.resolutionX = s.resolutionY = 72;
  s.originX = 3;
  s.originY = 5;
  s.bitsPerColor = bits;
  s.copies = 2;
  s.paperWidthTenthMm = 187;
  s.paperHeightTenthMm = 250;
  s.mediaType = "Studio Satin";
  s.printQuality = 5;
  return s;
}

// A whole-page model of what the device must produce, `channels` samples
// per pixel.
struct Model {
  // Every sample starts at white, row-major with the channels of a pixel adjacent; w * h * n is
  // computed in int before the cast.
  Model(int w, int h, int n, uint16_t white)
      : width(w), height(h), channels(n), px(static_cast<size_t>(w * h * n), white) {}
  // Paints the part of r inside clip (right and bottom exclusive), then drops pixels off the
  // sheet; c must hold at least `channels` values.
  void Fill(CVPI::Rect r, CVPI::Rect clip, const uint16_t c[3]) {
    for (int y = std::max(r.top, clip.top); y < std::min(r.bottom, clip.bottom); ++y)
      for (int x = std::max(r.left, clip.left); x < std::min(r.right, clip.right); ++x)
        if (x >= 0 && y >= 0 && x < width && y < height)
          for (int k = 0; k < channels; ++k)
            px[static_cast<size_t>((y * width + x) * channels + k)] = c[k];
  }
  // Nearest-neighbour sampling from each destination pixel's centre: 5 columns onto 17 map x -
  // left = 16 to floor(16.5 × 5 / 17) = 4, and 40 onto 11 map 10 to floor(10.5 × 40 / 11) = 38.
  void Image(CVPI::Rect d, CVPI::Rect clip, int sw, int sh, const std::vector<uint16_t>& src) {
    for (int y = std::max(d.top, clip.top); y < std::min(d.bottom, clip.bottom); ++y)
      for (int x = std::max(d.left, clip.left); x < std::min(d.right, clip.right); ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        // floor((d + 0.5) * source / destination), in doubles on purpose.
        const int sx = static_cast<int>((x - d.left + 0.5) * sw / d.Width());
        // x and y never start left of or above d, so both offsets are non-negative and the cast
        // truncates like floor.
        const int sy = static_cast<int>((y - d.top + 0.5) * sh / d.Height());
        for (int k = 0; k < channels; ++k)
          px[static_cast<size_t>((y * width + x) * channels + k)] =
              src[static_cast<size_t>((sy * sw + sx) * channels + k)];
      }
  }
  int width, height, channels;
  std::vector<uint16_t> px;
};

// The page read back holds the model's samples; the first few that differ
// are named.
void ExpectPageIs(const Page& page, const Model& model) {
  // Every differing sample is counted, but ++mismatches < 5 reports only the first four; x counts
  // samples, not pixels, and the page needs at least model.height rows.
  int mismatches = 0;
  for (int y = 0; y < model.height; ++y)
    for (int x = 0; x < model.width * model.channels; ++x)
      if (page.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] !=
              model.px[static_cast<size_t>((y * model.width) * model.channels + x)] &&
          ++mismatches < 5)
        ADD_FAILURE() << "row " << y << " sample " << x;
  EXPECT_EQ(mismatches, 0);
}

// Moves both corners, turning device coordinates, which are relative to the printable origin, into
// sheet pixels.
CVPI::Rect Shift(CVPI::Rect r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Raster types: bits per colour and colour space.
class PrintDeviceDepth
    : public ::testing::TestWithParam<std::tuple<int, platform::PrintColorSpace>> {};

TEST_P(PrintDeviceDepth, BandsMatchWholePageModelAndHeaderCarriesSetup) {
  const int bits = std::get<0>(GetParam());
  const platform::PrintColorSpace space = std::get<1>(GetParam());
  const int ch = platform::ColorChannels(space);
  // The largest sample at the given depth, which is what Model starts every sample at.
  const uint16_t white = bits == 16 ? 65535 : 255;
  testsupport::TempDir dir;
  StringSink sink;
  // The second argument is the spill folder; the trailing slash is part of the path passed.
  platform::PrintDevice device(sink, dir.path() + "/");
  platform::PrintPageSetup setup = SmallSetup(bits);
  setup.colorSpace = space;
  ASSERT_TRUE(device.StartDocument());
  ASSERT_TRUE(device.StartPage(setup));
  EXPECT_EQ(device.Channels(), ch);
  Model model(setup.widthPixels, setup.heightPixels, ch, white);
  const CVPI::Rect sheet{0, 0, setup.widthPixels, setup.heightPixels};
  const int ox = setup.originX, oy = setup.originY;

  // A fill partly beyond the sheet (negative origin side included).
  const uint16_t red[3] = {static_cast<uint16_t>(white), 0,
                           static_cast<uint16_t>(bits == 16 ? 4660 : 18)};
  // Shifted by (3, 5) this is {-7, -5, 23, 20}; the model clips it to the sheet, so x 0..22 and y
  // 0..19 turn red.
  ASSERT_TRUE(device.FillRect({-10, -10, 20, 15}, red[0], red[1], red[2]));
  model.Fill(Shift({-10, -10, 20, 15}, ox, oy), sheet, Samples(red, ch).data());

  // An image enlarged (5x4 -> 17x13) and one reduced (40x30 -> 11x9) under a clip.
  auto makeImage = [&](int w, int h, int seed) {
    // Deterministic, varied samples: (i × 7919 + seed) modulo the sample range of the depth.
    std::vector<uint16_t> v(static_cast<size_t>(w * h * ch));
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<uint16_t>((i * 7919 + static_cast<size_t>(seed)) %
                                   (bits == 16 ? 65536 : 256));
    return v;
  };
  const auto small = makeImage(5, 4, 1);
  // The stride is one packed source row: 5 pixels × ch × bits / 8, for example 30 bytes for 16-bit
  // RGB.
  ASSERT_TRUE(device.DrawImage({10, 20, 27, 33}, 5, 4, devicetest::PackSamples(small, bits).data(),
                               5 * ch * bits / 8));
  model.Image(Shift({10, 20, 27, 33}, ox, oy), sheet, 5, 4, small);

  const auto large = makeImage(40, 30, 2);
  // The clip is in device coordinates, so the model gets the same rectangle shifted by the origin.
  device.SetClip({30, 40, 38, 46});
  ASSERT_TRUE(device.DrawImage({28, 38, 39, 47}, 40, 30,
                               devicetest::PackSamples(large, bits).data(), 40 * ch * bits / 8));
  model.Image(Shift({28, 38, 39, 47}, ox, oy), Shift({30, 40, 38, 46}, ox, oy), 40, 30, large);
  // Cleared before the line, which must be drawn unclipped.
  device.ClearClip();
  // A line reaching past the right edge of the sheet.
  ASSERT_TRUE(device.DrawLine(40, 60, 90, 60, 3));
  const uint16_t black[3] = {0, 0, 0};
  // The 3-wide line at y = 60 is modelled as rows 59..61 from x 40 to 89; shifted by (3, 5) and
  // clipped to 53 columns, it covers x 43..52.
  model.Fill(Shift({40, 59, 90, 62}, ox, oy), sheet, black);

  ASSERT_TRUE(device.EndPage());
  ASSERT_TRUE(device.EndDocument());

  const std::string path = dir.file("page.pwg");
  // The reader opens a path, so the sink's bytes go to a file first.
  testsupport::WriteFile(path, sink.bytes);
  const auto pages = ReadDocument(path);
  ASSERT_EQ(pages.size(), 1u);
  const auto& info = pages[0].info;
  EXPECT_EQ(info.width, 53u);
  EXPECT_EQ(info.height, 71u);
  EXPECT_EQ(info.bitsPerColor, static_cast<uint32_t>(bits));
  EXPECT_EQ(info.bitsPerPixel, static_cast<uint32_t>(ch * bits));
  EXPECT_EQ(info.numColors, static_cast<uint32_t>(ch));
  // The raster colour-space codes: 18 sgray, 19 srgb, 20 adobe-rgb, 1 rgb.
  const uint32_t code = space == platform::PrintColorSpace::kSGray      ? 18u
                        : space == platform::PrintColorSpace::kSRGB     ? 19u
                        : space == platform::PrintColorSpace::kAdobeRGB ? 20u
                                                                        : 1u;
  EXPECT_EQ(info.colorSpace, code);
  EXPECT_EQ(info.resolutionX, 72u);
  EXPECT_EQ(info.numCopies, 2u);
  EXPECT_EQ(info.mediaType, "Studio Satin");
  EXPECT_EQ(info.pageSizeX, 53u);  // 18.7 mm in points, rounded
  // 25.0 mm is about 70.9 points, rounded to 71.
  EXPECT_EQ(info.pageSizeY, 71u);
  ExpectPageIs(pages[0], model);
}

// Two depths times four colour spaces: eight runs.
INSTANTIATE_TEST_SUITE_P(
    RasterTypes, PrintDeviceDepth,
    ::testing::Combine(::testing::Values(8, 16),
                       ::testing::Values(platform::PrintColorSpace::kSGray,
                                         platform::PrintColorSpace::kSRGB,
                                         platform::PrintColorSpace::kDeviceRGB,
                                         platform::PrintColorSpace::kAdobeRGB)));

TEST(PrintDevice, DocumentCopiesRepeatThePageWithItsImages) {
  testsupport::TempDir dir;
  StringSink sink;
  platform::PrintDevice device(sink, dir.path() + "/");
  platform::PrintPageSetup setup = SmallSetup(8);
  setup.copies = 1;
  // documentCopies repeats the page in the stream, while copies, set to 1, is what each header
  // carries.
  setup.documentCopies = 3;
  ASSERT_TRUE(device.StartDocument());
  ASSERT_TRUE(device.StartPage(setup));
  ASSERT_TRUE(device.FillRect({0, 0, 10, 10}, 1, 2, 3));
  std::vector<uint8_t> pixels(4 * 3 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(40 + i);
  // A 4 × 3 image with 3 bytes per pixel (stride 12), enlarged onto 28 × 30 pixels.
  ASSERT_TRUE(device.DrawImage({12, 20, 40, 50}, 4, 3, pixels.data(), 12));
  ASSERT_TRUE(device.EndPage());
  ASSERT_TRUE(device.EndDocument());
  const std::string path = dir.file("copies.pwg");
  testsupport::WriteFile(path, sink.bytes);
  const auto pages = ReadDocument(path);
  ASSERT_EQ(pages.size(), 3u);
  for (const Page& page : pages) {
    EXPECT_EQ(page.info.totalPageCount, 3u);
    EXPECT_EQ(page.info.numCopies, 1u);
    // Every copy is the same raster as the first.
    EXPECT_EQ(page.rows, pages[0].rows);
  }
  // Row 25 is 20 + originY 5, and sample 45 is channel 0 of pixel 15 = 12 + 3; pixels[0] is 40,
  // checked on the last copy.
  EXPECT_EQ(pages[2].rows[25][3 * 15], 40u);  // the image's first sample, at origin + (12, 20)
}

// Spilled images are read back a window of rows at a time: an image taller
// than a window, stretched over several bands and partly clipped, must
// still land pixel for pixel where the whole-page model puts it.
TEST(PrintDevice, LargeImagesReadBackInWindowsMatchTheModel) {
  testsupport::TempDir dir;
  StringSink sink;
  platform::PrintDevice device(sink, dir.path() + "/");
  platform::PrintPageSetup setup = SmallSetup(16);
  setup.widthPixels = 1000;
  setup.heightPixels = 1500;
  const int ch = 3;
  // 600 × 800 × 3 samples, 2,880,000 bytes at 16 bits.
  std::vector<uint16_t> tall(static_cast<size_t>(600) * 800 * ch);
  for (size_t i = 0; i < tall.size(); ++i) tall[i] = static_cast<uint16_t>(i * 7919 + i / 977);
  // The image is larger than two spill windows, so reading it back takes at least three windows.
  ASSERT_GT(tall.size() * 2, 2 * platform::PrintDevice::kSpillWindowBytes);
  ASSERT_TRUE(device.StartDocument());
  ASSERT_TRUE(device.StartPage(setup));
  Model model(setup.widthPixels, setup.heightPixels, ch, 65535);
  const CVPI::Rect sheet{0, 0, setup.widthPixels, setup.heightPixels};
  // Enlarged (800 rows onto 1460) and clipped at the top and right.
  device.SetClip({0, 100, 900, 1500});
  // 600 × 800 source onto 980 × 1460 pixels; the stride is 600 × 3 × 2 = 3600 bytes.
  ASSERT_TRUE(device.DrawImage({10, 20, 990, 1480}, 600, 800, tall.data(), 600 * ch * 2));
  model.Image(Shift({10, 20, 990, 1480}, setup.originX, setup.originY),
              Shift({0, 100, 900, 1500}, setup.originX, setup.originY), 600, 800, tall);
  // And reduced (800 rows onto 300), overlapping it.
  device.ClearClip();
  ASSERT_TRUE(device.DrawImage({200, 900, 500, 1200}, 600, 800, tall.data(), 600 * ch * 2));
  model.Image(Shift({200, 900, 500, 1200}, setup.originX, setup.originY), sheet, 600, 800, tall);
  // Both draws are counted: 2 × 2,880,000 = 5,760,000 bytes.
  EXPECT_EQ(device.SpilledImageBytes(), 2 * tall.size() * 2);
  ASSERT_TRUE(device.EndPage());
  ASSERT_TRUE(device.EndDocument());
  // Taller than two bands, so the page is rendered in at least three.
  EXPECT_GT(setup.heightPixels, 2 * device.BandRows());
  // The stream reaches the sink in chunks, not row by row.
  EXPECT_LE(sink.writes,
            static_cast<int>(sink.bytes.size() / platform::PrintDevice::kSinkChunkBytes) + 2);

  const std::string path = dir.file("page.pwg");
  testsupport::WriteFile(path, sink.bytes);
  const auto pages = ReadDocument(path);
  ASSERT_EQ(pages.size(), 1u);
  ExpectPageIs(pages[0], model);
}

TEST(PrintDevice, SixteenBitSamplesAreStoredBigEndian) {
  StringSink sink;
  platform::PrintDevice device(sink);
  platform::PrintPageSetup setup = SmallSetup(16);
  setup.widthPixels = 1;
  setup.heightPixels = 1;
  ASSERT_TRUE(device.StartDocument());
  ASSERT_TRUE(device.StartPage(setup));
  // The fill covers the whole 1 × 1 sheet, whatever the origin.
  ASSERT_TRUE(device.FillRect({-5, -5, 5, 5}, 0x0102, 0x0304, 0x0506));
  ASSERT_TRUE(device.EndPage());
  ASSERT_TRUE(device.EndDocument());
  // The single row is one repeated pixel: its 6 bytes end the stream.
  ASSERT_GE(sink.bytes.size(), 6u);
  // Every PWG raster stream starts with this sync word.
  EXPECT_EQ(sink.bytes.substr(0, 4), "RaS2");
  // Each 16-bit sample has its high byte first: 0x0102 ends up as bytes 01 02.
  EXPECT_EQ(sink.bytes.substr(sink.bytes.size() - 6), std::string("\x01\x02\x03\x04\x05\x06", 6));
}

TEST(PrintDevice, BigPageIsRenderedInBoundedBands) {
  StringSink sink;
  platform::PrintDevice device(sink);
  platform::PrintPageSetup setup = SmallSetup(8);
  setup.widthPixels = 5953;
  setup.heightPixels = 8419;
  setup.resolutionX = setup.resolutionY = 720;
  ASSERT_TRUE(device.StartDocument());
  ASSERT_TRUE(device.StartPage(setup));
  // One fill over the whole sheet; the band limit still has to hold.
  ASSERT_TRUE(device.FillRect({0, 0, 5953, 8419}, 10, 20, 30));
  ASSERT_TRUE(device.EndPage());
  // The largest band buffer used stays within the fixed limit, however big the page.
  EXPECT_LE(device.PeakBandBytes(), platform::PrintDevice::kBandBytes);
  EXPECT_GT(device.BandRows(), 1);
  // A uniform page compresses to a tiny stream.
  EXPECT_LT(sink.bytes.size(), 200000u);
}

TEST(PrintDevice, CancelStopsBeforeTheNextBandAndLeavesNoSpillFile) {
  testsupport::TempDir dir;
  StringSink sink;
  {
    // Built in an inner block so that it is destroyed before the folder is checked.
    platform::PrintDevice device(sink, dir.path() + "/");
    platform::PrintPageSetup setup = SmallSetup(8);
    setup.widthPixels = 2000;
    setup.heightPixels = 6000;  // several bands
    ASSERT_TRUE(device.StartDocument());
    ASSERT_TRUE(device.StartPage(setup));
    std::vector<uint8_t> pixels(30 * 20 * 3, 77);
    ASSERT_TRUE(device.DrawImage({0, 0, 2000, 6000}, 30, 20, pixels.data(), 90));
    int asked = 0;
    // The callback answers true on its second call; EndPage then fails, and asked staying at 2
    // shows it is not asked again.
    EXPECT_FALSE(device.EndPage([&] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2);
    // A document whose page was cancelled does not end successfully.
    EXPECT_FALSE(device.EndDocument());
  }
  // The spill file lives only as an open descriptor: the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PrintDevice, RefusesBadSetupsAndReportsSinkFailure) {
  StringSink sink;
  platform::PrintDevice device(sink);
  ASSERT_TRUE(device.StartDocument());
  // Lambdas without captures convert to plain function pointers; each one spoils a fresh
  // SmallSetup in a single field.
  for (auto mutate : std::vector<void (*)(platform::PrintPageSetup&)>{
           [](platform::PrintPageSetup& s) { s.widthPixels = 0; },
           [](platform::PrintPageSetup& s) { s.heightPixels = -4; },
           [](platform::PrintPageSetup& s) { s.resolutionX = 0; },
           [](platform::PrintPageSetup& s) { s.bitsPerColor = 12; },
           [](platform::PrintPageSetup& s) { s.documentCopies = 0; },
           [](platform::PrintPageSetup& s) {
             s.documentCopies = platform::PrintDevice::kMaxDocumentCopies + 1;
           }}) {
    platform::PrintPageSetup s = SmallSetup(8);
    mutate(s);
    EXPECT_FALSE(device.StartPage(s));
  }
  StringSink failing;
  // A sink that fails after 100, while StartPage still succeeds, so the failure first shows at
  // EndPage and then at EndDocument.
  failing.failAfter = 100;
  platform::PrintDevice broken(failing);
  ASSERT_TRUE(broken.StartDocument());
  ASSERT_TRUE(broken.StartPage(SmallSetup(8)));
  EXPECT_FALSE(broken.EndPage());
  EXPECT_FALSE(broken.EndDocument());
}

}  // namespace
