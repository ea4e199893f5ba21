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

}  // namespace
