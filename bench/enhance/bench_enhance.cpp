// Throughput of the enhancement: whole-image Apply on a 2000 x 1333 ARGB
// image, and the full-resolution passes (ApplyRows, FilterRows) over a
// 24-megapixel image in 240-row strips. Items are pixels: read the rate as
// pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/enhance/QENTransformer.h"

namespace {

// These fixed primaries are what the callback in Make returns, whatever profile name it is given.
constexpr qen::Primaries kSrgb = {4361, 3851, 1431, 2225, 7169, 606, 139, 971, 7141};

std::vector<uint8_t> MakeImage(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t s = 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      const int v = 40 + (x * 150 / w) + static_cast<int>((s >> 27) & 15);
      p[0] = 255;
      p[1] = static_cast<uint8_t>(v + 10);
      p[2] = static_cast<uint8_t>(v);
      p[3] = static_cast<uint8_t>(v - 20 + (y * 40 / h));
    }
  }
  return px;
}

// Every transformer is set up in this order: mode, pixel types 3/3, 8-bit input and output, size,
// then Configure. The callback fills p and reports success.
std::unique_ptr<QENTransformer> Make(int colorType, int w, int h) {
  auto t = std::make_unique<QENTransformer>([](const std::string&, qen::Primaries& p) {
    p = kSrgb;
    return true;
  });
  t->SetMode(colorType);
  t->SetPixelTypes(3, 3);
  t->SetBitDepths(8, 8);
  t->SetSize(w, h);
  t->Configure("profile.icc");
  return t;
}

void BM_ApplyWholeImage(benchmark::State& state) {
  const int w = 2000, h = 1333;
  const auto src = MakeImage(w, h);
  std::vector<uint8_t> dst(src.size());
  auto t = Make(4, w, h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(t->Apply(src.data(), src.size(), dst.data()));
  }
  // Items are pixels, 2,666,000 per iteration.
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_ApplyWholeImage)->Unit(benchmark::kMillisecond);

// The two full-resolution passes over 24 MP in strips, tables prepared once.
// Arg 0: both passes; 1: ApplyRows only; 2: FilterRows only.
void BM_FullResolutionPasses(benchmark::State& state) {
  const int w = 6000, h = 4000, strip = 240;
  const int which = static_cast<int>(state.range(0));
  // Because it is static, the 96,000,000-byte source is built once and shared by all three
  // arguments.
  static const std::vector<uint8_t> image = MakeImage(w, h);
  std::vector<uint8_t> work(image.size());
  auto t = Make(4, w, h);
  const int row = w * 4;
  // Analysis, correction and tables are prepared before the timed loop, so only the strip passes
  // are measured.
  t->BeginAnalysis();
  t->FeedRows(image.data(), h, row);
  t->EndAnalysis();
  t->ReleaseAnalysis();
  t->ComputeCorrection();
  t->BuildTables();
  for (auto _ : state) {
    if (which == 2) {
      // FilterRows works in place, so when ApplyRows is skipped the work buffer is refilled from
      // the source, untimed, before each iteration. With arg 0, ApplyRows rewrites it instead.
      state.PauseTiming();
      std::memcpy(work.data(), image.data(), image.size());
      state.ResumeTiming();
    }
    if (which != 2) {
      for (int y = 0; y < h; y += strip) {
        // 4000 rows in 240-row strips give 17 strips, the last one 160 rows high.
        const int n = std::min(strip, h - y);
        t->ApplyRows(image.data() + static_cast<size_t>(y) * row,
                     work.data() + static_cast<size_t>(y) * row, n, row, row);
      }
    }
    if (which != 1) {
      // The filter is reset before each full pass, so no state carries over from the previous
      // iteration.
      t->ResetFilter();
      for (int y = 0; y < h; y += strip) {
        const int n = std::min(strip, h - y);
        uint8_t* p = work.data() + static_cast<size_t>(y) * row;
        // The rows after the strip are passed only when at least two exist. For y = 3600 the strip
        // ends at 3840 and 3842 <= 4000, but the last strip (y = 3840, n = 160) gets nullptr. Rows
        // above are never passed.
        const uint8_t* below = y + n + 2 <= h ? p + static_cast<size_t>(n) * row : nullptr;
        t->FilterRows(p, p, n, row, nullptr, below);
      }
    }
    benchmark::ClobberMemory();
  }
  t->ReleaseTables();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}
BENCHMARK(BM_FullResolutionPasses)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
