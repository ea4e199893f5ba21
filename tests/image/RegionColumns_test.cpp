// A photograph decoded into bands of columns (the layout for turned
// strips) serves every rectangle as the row layout does: whole bands,
// parts of a band, rectangles across bands, rows past the bottom, 8- and
// 16-bit requests, 8- and 16-bit sources. The band file itself takes rows
// in whatever pieces the decoder commits them. A decoder told which rows
// and columns will be read keeps only those, and serves their pixels as the
// full decode holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/image/CVTanuFile.h"
#include "engine/image/ColumnBandFile.h"
#include "engine/image/ImageRegionDecoder.h"
#include "tests/image/DecodeFixtures.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Pixels(CI::ImageRegionDecoder& decoder, const CVPI::Rect& rect, int bits) {
  std::unique_ptr<CI::CImageData> region;
  if (!decoder.GetRegion(rect, bits, region) || !region) return "failed";
  return std::string(reinterpret_cast<const char*>(region->Data()), region->Length());
}

struct Source {
  const char* name;
  bool tiff16;
};

class RegionColumns : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    path_ = dir_.file(GetParam().tiff16 ? "deep.tif" : "photo.jpg");
    if (GetParam().tiff16) {
      loadertest::TiffRecipe recipe;
      recipe.width = kW;
      recipe.height = kH;
      recipe.bits = 16;
      recipe.samplesFn = [](int x, int y, int c) {
        return (x * 1031 + y * 257 + c * 4099) & 0xFFFF;
      };
      ASSERT_TRUE(loadertest::WriteTiff(path_, recipe));
    } else {
      ASSERT_TRUE(imagetest::WriteJpeg(path_, kW, kH, 92));
    }
  }
  static constexpr int kW = 301;
  static constexpr int kH = 157;
  testsupport::TempDir dir_;
  testsupport::TempDir tmp_;
  testsupport::ScopedEnv tmpdir_{"TMPDIR", tmp_.path()};
  std::string path_;
};

TEST_P(RegionColumns, EveryRectangleReadsAsFromRows) {
  const std::vector<CVPI::Rect> rects = {
      {0, 0, 7, kH},       {7, 0, 247, kH},      {247, 0, kW, kH},    // whole bands
      {10, 20, 50, 60},    {0, 0, kW, kH},       {5, 100, 260, 157},  // parts and across
      {247, 150, kW, 170}, {100, 156, 101, 159},                      // past the bottom
  };
  // A 16-bit source is decoded at 16 bits (an 8-bit first request would
  // reduce it, which is not what is compared here).
  for (const int first : GetParam().tiff16 ? std::vector<int>{16} : std::vector<int>{8, 16}) {
    SCOPED_TRACE(testing::Message() << "first request at " << first << " bits");
    CI::ImageRegionDecoder rows(path_);
    CI::ImageRegionDecoder columns(path_);
    columns.SetColumnCuts({247, 7, 7, -3, kW, 400});  // unsorted, repeated, outside
    ASSERT_TRUE(rows.Open(first));
    ASSERT_TRUE(columns.Open(first));
    for (const CVPI::Rect& rect : rects)
      for (const int bits : {8, 16}) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << " " << rect.right << ","
                                        << rect.bottom << " at " << bits << " bits");
        const std::string want = Pixels(rows, rect, bits);
        ASSERT_NE(want, "failed");
        EXPECT_TRUE(Pixels(columns, rect, bits) == want);
      }
  }
}

// The pixels of `full` (rect's, packed) at the given positions of the
// photograph.
std::string Pick(const std::string& full, const CVPI::Rect& rect, int bits,
                 const std::vector<int32_t>& columns, const std::vector<int32_t>& rows) {
  const size_t bpp = 4u * static_cast<size_t>(bits / 8);
  const auto w = static_cast<size_t>(rect.right - rect.left);
  std::string out;
  for (const int32_t y : rows)
    for (const int32_t x : columns)
      out += full.substr((static_cast<size_t>(y - rect.top) * w + (x - rect.left)) * bpp, bpp);
  return out;
}

TEST_P(RegionColumns, SampledDecodeKeepsThePixelsOfTheSampledRowsAndColumns) {
  // Every other column or so, a run, the last; rows likewise.
  std::vector<int32_t> columns;
  for (int32_t x = 0; x < kW; x += (x < 100 ? 2 : 3)) columns.push_back(x);
  columns.push_back(kW - 1);
  std::vector<int32_t> rows = {0, 1, 2, 5, 9, 40, 41, 100, 155};
  const std::vector<CVPI::Rect> rects = {
      {0, 0, 7, kH},    {7, 0, 247, kH}, {247, 0, kW, kH},  // whole bands
      {10, 20, 50, 60}, {0, 0, kW, kH},  {5, 100, 260, 157}, {247, 150, kW, 170},
  };
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "in bands of columns" : "in rows");
    const int bits = GetParam().tiff16 ? 16 : 8;
    CI::ImageRegionDecoder full(path_);
    CI::ImageRegionDecoder sampled(path_);
    if (cut) sampled.SetColumnCuts({247, 7});
    sampled.SetSampling(columns, rows);
    ASSERT_TRUE(full.Open(bits));
    ASSERT_TRUE(sampled.Open(bits));
    ASSERT_TRUE(sampled.Sampled());
    // Only the kept pixels are in the file.
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(sampled.TemporaryPath())),
              static_cast<int64_t>(columns.size() * rows.size() * 4u * (bits / 8u)));
    for (const CVPI::Rect& rect : rects) {
      SCOPED_TRACE(testing::Message()
                   << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom);
      std::vector<int32_t> keptColumns;
      std::vector<int32_t> keptRows;
      sampled.KeptInside(rect, keptColumns, keptRows);
      for (const int32_t x : keptColumns) EXPECT_TRUE(x >= rect.left && x < rect.right);
      const CVPI::Rect clipped{rect.left, rect.top, rect.right, std::min(rect.bottom, kH + 0)};
      for (const int wanted : {8, 16}) {
        const std::string want =
            Pick(Pixels(full, rect, wanted), rect, wanted, keptColumns, keptRows);
        EXPECT_TRUE(Pixels(sampled, rect, wanted) == want) << wanted << " bits";
      }
      EXPECT_EQ(keptRows.size() - (rect.bottom > kH ? rect.bottom - kH : 0),
                static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [&](int32_t y) {
                  return y >= clipped.top && y < clipped.bottom;
                })));
    }
  }
}

TEST_P(RegionColumns, SamplingThatKeepsEverythingOrNamesNoPixelIsNotUsed) {
  std::vector<int32_t> all;
  for (int32_t x = 0; x < kW; ++x) all.push_back(x);
  std::vector<int32_t> allRows;
  for (int32_t y = 0; y < kH; ++y) allRows.push_back(y);
  const int bits = GetParam().tiff16 ? 16 : 8;
  const std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> cases = {
      {all, allRows},     // every pixel: the plain decode
      {{}, {1, 2}},       // no column
      {{3, 2}, {1, 2}},   // not ascending
      {{1, kW}, {1, 2}},  // outside
      {{1, 2}, {-1, 2}},
  };
  for (const auto& [columns, rows] : cases) {
    CI::ImageRegionDecoder decoder(path_);
    decoder.SetSampling(columns, rows);
    ASSERT_TRUE(decoder.Open(bits));
    EXPECT_FALSE(decoder.Sampled());
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(decoder.TemporaryPath())),
              static_cast<int64_t>(kW) * kH * 4 * (bits / 8));
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, RegionColumns,
                         ::testing::Values(Source{"Jpeg8", false}, Source{"Tiff16", true}),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return std::string(info.param.name);
                         });

TEST(ColumnBandSink, RowsCommittedInPiecesLandInTheirBands) {
  testsupport::TempDir dir;
  const int w = 10, h = 6;
  const ColumnBandLayout layout(w, h, 4, {3, 8});
  std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
  const std::string path = dir.file("bands.raw");
  {
    CI::CVTanuFileOut file;
    ASSERT_TRUE(file.Open(path));
    ColumnBandSink sink(layout, file);
    // One and a half rows, then two and a half, then the rest.
    size_t done = 0;
    for (const size_t piece : {60u, 100u, 80u}) {
      std::memcpy(sink.Reserve(piece), image.data() + done, piece);
      ASSERT_TRUE(sink.Commit(piece));
      done += piece;
    }
    ASSERT_EQ(done, image.size());
    ASSERT_TRUE(file.Close());
  }
  // Band by band, each band's rows together.
  const std::string bytes = testsupport::ReadFile(path);
  ASSERT_EQ(bytes.size(), image.size());
  EXPECT_EQ(static_cast<uint8_t>(bytes[layout.Offset(1, 2)]), image[(2 * w + 3) * 4]);
  EXPECT_EQ(static_cast<uint8_t>(bytes[layout.Offset(2, 5) + 4]), image[(5 * w + 9) * 4]);
  CI::CVTanuFileIn in;
  ASSERT_TRUE(in.Open(path));
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  ASSERT_TRUE(layout.Read(in, {0, 0, w, h}, out.data()));
  EXPECT_TRUE(out == image);
}

}  // namespace
