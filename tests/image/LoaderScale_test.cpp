// Loader arithmetic shared by every format: reduction factor and output
// size, region acceptance, DCT scale choice, band sizes, and the choice of
// loader by extension.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/image/IImageLoader.h"
#include "engine/image/ImageLoaderTable.h"
#include "engine/image/JpegLoader.h"
#include "engine/image/LoaderBandDecoder.h"
#include "engine/image/LoaderBandResampler.h"
#include "engine/image/OSDependImageLoader.h"
#include "engine/image/TiffLoader.h"

namespace {

// A loader of a given source size that decodes nothing.
class SizedLoader : public IImageLoader {
 public:
  SizedLoader(int32_t w, int32_t h) : w_(w), h_(h) {}
  bool Open(const std::string&) override { return true; }
  void Close() override {}
  bool Validate() override { return true; }
  bool GetProfile(std::unique_ptr<CI::CImageData>&) override { return false; }
  // Returns the fixed size given to the constructor and succeeds, so every factor, output size and
  // region result below depends only on these two numbers.
  bool GetSize(int32_t& w, int32_t& h) override {
    w = w_;
    h = h_;
    return true;
  }
  bool GetInfo(bool, std::unique_ptr<CI::TImageInfo>&) override { return false; }
  bool DecodeToMemory(std::unique_ptr<CI::CImageData>&) override { return false; }
  bool DecodeToRawFile(const std::string&) override { return false; }
  bool IsOpen() const override { return true; }
  std::unique_ptr<ColorTransformer> CreateColorTransformer() override { return nullptr; }

 private:
  int32_t w_;
  int32_t h_;
};

TEST(LoaderScale, FactorAndOutputSize) {
  struct Case {
    int32_t w, h, maxSize;
    double factor;
    int32_t outW, outH;
  };
  // Each row gives source width and height, maximum size, the expected factor and the output size.
  // The factor is the longer side over the maximum, so 6000/1000 is 6 and 4000/6 rounds to 667,
  // while 4000 x 6000 at 2000 divides the height, 3, giving 1333. A zero, negative or larger
  // maximum gives factor 1, and 3001/300 shows the factor need not be whole.
  const Case cases[] = {
      {6000, 4000, 1500, 4, 1500, 1000}, {6000, 4000, 1000, 6, 1000, 667},
      {6000, 4000, 0, 1, 6000, 4000},    {6000, 4000, 7000, 1, 6000, 4000},
      {4000, 6000, 2000, 3, 1333, 2000}, {3001, 1000, 300, 3001.0 / 300, 300, 100},
      {500, 400, -5, 1, 500, 400},
  };
  for (const Case& c : cases) {
    SizedLoader loader(c.w, c.h);
    loader.SetMaxSize(c.maxSize);
    int32_t outW = 0;
    int32_t outH = 0;
    // Compared as doubles because factors such as 3001/300 are fractional, and the case is printed
    // so a failing row can be found.
    EXPECT_DOUBLE_EQ(loader.ComputeScale(outW, outH), c.factor)
        << c.w << "x" << c.h << " " << c.maxSize;
    EXPECT_EQ(outW, c.outW);
    EXPECT_EQ(outH, c.outH);
  }
}

TEST(LoaderScale, RegionIsAcceptedOnlyInsideTheSource) {
  SizedLoader loader(1000, 800);
  // Each of these three goes one pixel outside the 1000 x 800 source (left -1, right 1001, bottom
  // 801) and is dropped, leaving no region.
  loader.SetRegion({-1, 0, 100, 100});
  loader.SetRegion({0, 0, 1001, 100});
  loader.SetRegion({0, 0, 100, 801});
  EXPECT_FALSE(loader.Region().has_value());
  // The fields act as left, top, right and bottom, so this region is 600 wide and 300 tall.
  loader.SetRegion({100, 200, 700, 500});
  ASSERT_TRUE(loader.Region().has_value());
  // Once a region is set, the scale comes from the region's longer side: 600 over 300 gives 2 and
  // a 300 x 150 output, not the factor of the whole source.
  loader.SetMaxSize(300);
  int32_t outW = 0;
  int32_t outH = 0;
  EXPECT_DOUBLE_EQ(loader.ComputeScale(outW, outH), 2.0);  // 600 x 300 region
  EXPECT_EQ(outW, 300);
  EXPECT_EQ(outH, 150);
}

TEST(LoaderScale, DctDenominatorIsTheLargestPowerNotAboveTheFactor) {
  // Each factor maps to the largest of 1, 2, 4, 8 and 16 that does not exceed it, so 7.99 still
  // gives 4 and anything from 16 up, even 300, stops at 16.
  const std::pair<double, int> cases[] = {{1, 1},  {1.9, 1},   {2, 2},    {3, 2},
                                          {4, 4},  {6, 4},     {7.99, 4}, {8, 8},
                                          {15, 8}, {16.5, 16}, {300, 16}};
  for (const auto& [factor, denominator] : cases) {
    EXPECT_EQ(JpegLoader::ScaleDenominator(factor), denominator) << factor;
  }
}

TEST(LoaderScale, BandArithmetic) {
  // A band holds at least 100 source rows, and a larger factor is rounded up to a whole row, as
  // 100.5 gives 101.
  EXPECT_EQ(LoaderBandDecoder::BandRows(1), 100);
  EXPECT_EQ(LoaderBandDecoder::BandRows(100), 100);
  EXPECT_EQ(LoaderBandDecoder::BandRows(100.5), 101);
  EXPECT_EQ(LoaderBandDecoder::BandRows(250), 250);
  // 4000 rows at 1.5: every band of 100 source rows yields 66 or 67 rows and
  // the total is floor(4000 / 1.5).
  int64_t consumed = 0;
  int64_t produced = 0;
  while (consumed < 4000) {
    // The running totals of consumed and produced rows let each band absorb earlier rounding; a
    // fixed 66 per band would total 2640, not 2666.
    const int32_t t = LoaderBandDecoder::BandOutputRows(1.5, consumed, 100, produced);
    EXPECT_TRUE(t == 66 || t == 67) << t;
    consumed += 100;
    produced += t;
  }
  EXPECT_EQ(produced, 2666);
}

TEST(LoaderScale, BilinearPicksExactSourcePixelsAndKeeps16BitValuesWhole) {
  // 4 x 4 to 2 x 2 takes pixels (0,0), (2,0), (0,2), (2,2).
  std::vector<uint8_t> src(16);
  for (int i = 0; i < 16; ++i) src[i] = static_cast<uint8_t>(i * 10);
  LoaderBandResampler resampler;
  // A 4-to-2 reduction puts every output on an even source index, so the results are exact copies
  // of the samples i*10 at indices 0, 2, 8 and 10.
  ASSERT_TRUE(resampler.Prepare(4, 2, 1, 1));
  std::vector<uint8_t> dst(4);
  ASSERT_TRUE(resampler.Resample(src.data(), 4, dst.data(), 2));
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 20, 80, 100}));

  // Halfway between 0x00FF and 0x0101 is 0x0100; byte-wise interpolation
  // would give 0x0080.
  std::vector<uint16_t> wide = {0x0000, 0x00FF, 0x0101};
  ASSERT_TRUE(resampler.Prepare(3, 2, 1, 2));
  std::vector<uint16_t> out(2);
  // The 16-bit buffers travel as bytes; 3 to 2 places the second output halfway between samples 1
  // and 2, which tests that whole samples are blended.
  ASSERT_TRUE(resampler.Resample(reinterpret_cast<const uint8_t*>(wide.data()), 1,
                                 reinterpret_cast<uint8_t*>(out.data()), 1));
  EXPECT_EQ(out[0], 0x0000);
  EXPECT_EQ(out[1], 0x0100);
}

TEST(LoaderTable, LoaderByExtension) {
  struct Case {
    const char* path;
    const char* kind;  // "tiff", "jpeg", "system" or "" for none
  };
  // Extensions match without regard to case, a dot in a directory name is not an extension, and
  // unknown or empty suffixes yield no loader.
  const Case cases[] = {{"/p/Photo.JPG", "jpeg"},
                        {"photo.jpeg", "jpeg"},
                        {"scan.TIF", "tiff"},
                        {"x.tiff", "tiff"},
                        {"a.png", "system"},
                        {"a.PNG", "system"},
                        {"a.gif", "system"},
                        {"/dir.d/noext", ""},
                        {"noext", ""},
                        {"a.xyz", ""},
                        {"a.", ""}};
  for (const Case& c : cases) {
    std::unique_ptr<IImageLoader> loader = CreateImageLoader(c.path);
    // Names the concrete type of the returned loader; a type none of the casts recognises becomes
    // "?", which no case expects.
    const std::string kind = !loader                                            ? ""
                             : dynamic_cast<TiffLoader*>(loader.get())          ? "tiff"
                             : dynamic_cast<JpegLoader*>(loader.get())          ? "jpeg"
                             : dynamic_cast<OSDependImageLoader*>(loader.get()) ? "system"
                                                                                : "?";
    EXPECT_EQ(kind, c.kind) << c.path;
  }
}

TEST(LoaderTable, SystemEntriesHoldingSeveralSuffixesMatchEachSuffix) {
  // An entry may join several suffixes with commas; any one suffix or the whole entry selects the
  // system loader, a bare prefix does not, and with no list only tif-style built-in formats are
  // chosen.
  const std::vector<std::string> list = {"bmp,dib,rle", "png"};
  EXPECT_EQ(ChooseLoaderKind("dib", &list), LoaderKind::kSystem);
  EXPECT_EQ(ChooseLoaderKind("bmp,dib,rle", &list), LoaderKind::kSystem);
  EXPECT_FALSE(ChooseLoaderKind("di", &list).has_value());
  EXPECT_EQ(ChooseLoaderKind("tif", nullptr), LoaderKind::kTiff);
  EXPECT_FALSE(ChooseLoaderKind("png", nullptr).has_value());
}

TEST(LoaderTable, SupportedExtensionsAreSortedUniqueAndComplete) {
  std::vector<std::string> list;
  ASSERT_TRUE(ListSupportedExtensions(list));
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  // On a sorted list adjacent_find finds any duplicate, so reaching end() means each extension
  // occurs once.
  EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
  for (const char* ext : {"jpg", "jpeg", "tif", "tiff", "png", "bmp", "ico", "gif", "jfif"}) {
    EXPECT_NE(std::find(list.begin(), list.end(), ext), list.end()) << ext;
  }
}

}  // namespace
