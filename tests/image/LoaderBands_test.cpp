// The band decoder reads bands on the calling thread while a second thread
// processes them: every row arrives once and in order, and a failure on
// either side ends the decode with false instead of hanging or reading on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/color/OSDependColorTransformer.h"
#include "engine/image/LoaderBandDecoder.h"
#include "engine/image/SampledRowSink.h"

namespace {

constexpr int32_t kWidth = 5;
constexpr int32_t kRows = 1000;  // ten bands of 100 rows

// RGB rows whose samples carry the row number; fails on read number failAt.
class CountingReader : public LoaderRowReader {
 public:
  explicit CountingReader(int failAt) : failAt_(failAt) {}
  bool ReadRows(uint8_t* destination, int32_t count) override {
    if (++reads_ == failAt_) return false;
    for (int32_t r = 0; r < count; ++r, ++row_) {
      for (int32_t i = 0; i < kWidth * 3; ++i) destination[(r * kWidth * 3) + i] = Tag(row_);
    }
    return true;
  }
  static uint8_t Tag(int32_t row) { return static_cast<uint8_t>(row * 7 + 1); }
  std::atomic<int> reads_{0};

 private:
  int failAt_;
  int32_t row_ = 0;
};

// Keeps every committed row; refuses the reservation number failAt.
class RecordingSink : public LoaderPixelSink {
 public:
  explicit RecordingSink(int failAt) : failAt_(failAt) {}
  uint8_t* Reserve(size_t bytes) override {
    if (++reserves_ == failAt_) return nullptr;
    pending_.assign(bytes, 0);
    return pending_.data();
  }
  bool Commit(size_t bytes) override {
    rows_.insert(rows_.end(), pending_.begin(), pending_.begin() + static_cast<long>(bytes));
    ++commits_;
    return true;
  }
  std::vector<uint8_t> rows_;
  int commits_ = 0;

 private:
  int failAt_;
  int reserves_ = 0;
  std::vector<uint8_t> pending_;
};

struct Case {
  const char* name;
  int readFailsAt;     // 0 = never
  int reserveFailsAt;  // 0 = never
  bool decoded;
  int bandsStored;
};

class LoaderBands : public ::testing::TestWithParam<Case> {};

TEST_P(LoaderBands, RowsArriveInOrderAndFailuresStopBothSides) {
  const Case& c = GetParam();
  LoaderBandSetup setup;
  setup.sourceWidth = kWidth;
  setup.sourceRows = kRows;
  setup.channels = 3;
  setup.outputWidth = kWidth;
  setup.outputHeight = kRows;
  OSDependColorTransformer transformer;
  ASSERT_TRUE(transformer.SetPixelTypes(PixelType::kRGB, PixelType::kARGB));
  CountingReader reader(c.readFailsAt);
  RecordingSink sink(c.reserveFailsAt);
  LoaderBandDecoder decoder;
  EXPECT_EQ(decoder.Decode(setup, reader, transformer, sink), c.decoded);

  EXPECT_EQ(sink.commits_, c.bandsStored);
  ASSERT_EQ(sink.rows_.size(), static_cast<size_t>(c.bandsStored) * 100 * kWidth * 4);
  for (size_t i = 0; i < sink.rows_.size(); i += 4) {
    const auto row = static_cast<int32_t>(i / (kWidth * 4));
    const uint8_t tag = CountingReader::Tag(row);
    ASSERT_EQ(sink.rows_[i], 255) << "row " << row;
    ASSERT_TRUE(sink.rows_[i + 1] == tag && sink.rows_[i + 2] == tag && sink.rows_[i + 3] == tag)
        << "row " << row;
  }
  // A failed store stops the reading: at most the bands that were already
  // in hand are read after it.
  if (c.reserveFailsAt != 0) {
    EXPECT_LE(reader.reads_.load(), c.reserveFailsAt + 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Overlapped, LoaderBands,
                         ::testing::Values(Case{"Complete", 0, 0, true, 10},
                                           Case{"FirstReadFails", 1, 0, false, 0},
                                           Case{"ReadFailsMidway", 6, 0, false, 5},
                                           Case{"LastReadFails", 10, 0, false, 9},
                                           Case{"FirstStoreFails", 0, 1, false, 0},
                                           Case{"StoreFailsMidway", 0, 4, false, 3}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// Rows of scattered bytes (any depth, any channel count), the same for the
// same row and byte.
class ScatterReader : public LoaderRowReader {
 public:
  explicit ScatterReader(size_t rowBytes) : rowBytes_(rowBytes) {}
  bool ReadRows(uint8_t* destination, int32_t count) override {
    for (int32_t r = 0; r < count; ++r, ++row_) {
      for (size_t i = 0; i < rowBytes_; ++i) {
        const uint32_t h = (static_cast<uint32_t>(row_) * 2654435761u) ^ (i * 40503u);
        destination[(static_cast<size_t>(r) * rowBytes_) + i] = static_cast<uint8_t>(h >> 7);
      }
    }
    return true;
  }

 private:
  size_t rowBytes_;
  int32_t row_ = 0;
};

// A sampling sink that notes whether the decoder picked the pixels for it.
class WatchedSampledSink : public SampledRowSink {
 public:
  using SampledRowSink::SampledRowSink;
  const LoaderSampling* KeepOnly() override {
    asked_ = true;
    return SampledRowSink::KeepOnly();
  }
  bool asked_ = false;
};

struct Sampling {
  const char* name;
  int inType;
  int channels;
  int inDepth;
  int outDepth;
  bool picked;  // the decoder leaves the other pixels out itself
};

class LoaderBandsSampled : public ::testing::TestWithParam<Sampling> {};

// Whether the decoder or the sink drops the pixels no one keeps, the kept
// ones arrive the same: converted alike, in the same order.
TEST_P(LoaderBandsSampled, KeptPixelsMatchTheFullDecodeGathered) {
  const Sampling& c = GetParam();
  constexpr int32_t kSampledWidth = 37;
  constexpr int32_t kSampledRows = 333;  // four bands, the last one short
  const std::vector<int32_t> columns = {0, 1, 2, 5, 9, 10, 20, 35, 36};
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < kSampledRows; y += (y % 3) + 1) rows.push_back(y);
  rows.push_back(kSampledRows - 1);
  LoaderBandSetup setup;
  setup.sourceWidth = kSampledWidth;
  setup.sourceRows = kSampledRows;
  setup.channels = c.channels;
  setup.bytesPerSample = c.inDepth / 8;
  setup.outputWidth = kSampledWidth;
  setup.outputHeight = kSampledRows;
  setup.outputBytesPerPixel = 4 * c.outDepth / 8;
  const size_t sourceRowBytes = static_cast<size_t>(kSampledWidth) * c.channels * c.inDepth / 8;
  const auto decode = [&](LoaderPixelSink& sink) {
    OSDependColorTransformer transformer;
    EXPECT_TRUE(transformer.SetBitDepths(c.inDepth, c.outDepth));
    EXPECT_TRUE(transformer.SetPixelTypes(c.inType, PixelType::kRGBA));
    ScatterReader reader(sourceRowBytes);
    LoaderBandDecoder decoder;
    return decoder.Decode(setup, reader, transformer, sink);
  };
  RecordingSink full(0);
  ASSERT_TRUE(decode(full));
  RecordingSink kept(0);
  WatchedSampledSink sampled(kSampledWidth, static_cast<uint32_t>(setup.outputBytesPerPixel),
                             columns, rows, kept);
  ASSERT_TRUE(decode(sampled));
  EXPECT_EQ(sampled.asked_, c.picked);

  const auto bpp = static_cast<size_t>(setup.outputBytesPerPixel);
  ASSERT_EQ(kept.rows_.size(), rows.size() * columns.size() * bpp);
  // Dithered samples differ from run to run: only the layout is compared.
  if (c.inDepth == 16 && c.outDepth == 8) return;
  size_t at = 0;
  for (const int32_t y : rows) {
    for (const int32_t x : columns) {
      const size_t from = ((static_cast<size_t>(y) * kSampledWidth) + x) * bpp;
      ASSERT_EQ(0, std::memcmp(&kept.rows_[at], &full.rows_[from], bpp))
          << "row " << y << " column " << x;
      at += bpp;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Picking, LoaderBandsSampled,
    ::testing::Values(Sampling{"Rgb8Packed", PixelType::kRGB, 3, 8, 8, true},
                      Sampling{"Rgb16Packed", PixelType::kRGB, 3, 16, 16, true},
                      Sampling{"Gray8Packed", PixelType::kGray, 1, 8, 8, true},
                      Sampling{"RgbaFlattenedOverWhite", PixelType::kRGBA, 4, 8, 8, true},
                      Sampling{"Rgb8WidenedTo16", PixelType::kRGB, 3, 8, 16, true},
                      Sampling{"Rgb16DitheredTo8LeftToTheSink", PixelType::kRGB, 3, 16, 8, false}),
    [](const ::testing::TestParamInfo<Sampling>& info) { return info.param.name; });

}  // namespace
