// Throughput of the monochrome conversion on a photograph-sized ARGB buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/JsonParameter.h"
#include "engine/tone/TONRApply.h"
#include "engine/tone/TONRConverter.h"

namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1333;

// Each pixel has 255 in its first byte and one level in the other three, cycling 0 to 250 by pixel
// index. Since 251 does not divide the 2000-pixel row, the pattern shifts from row to row.
std::vector<uint8_t> GrayImage() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const auto level = static_cast<uint8_t>((i / 4) % 251);
    pixels[i] = 255;
    pixels[i + 1] = pixels[i + 2] = pixels[i + 3] = level;
  }
  return pixels;
}

// Reported per second: each iteration counts 2000 x 1333 = 2.666 megapixels.
void SetMegapixels(benchmark::State& state) {
  state.counters["MP"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                         benchmark::Counter::kIsRate);
}

// Settings reading, tables, toning and the display gamma.
void BM_ApplyTONR(benchmark::State& state) {
  std::vector<uint8_t> source = GrayImage();
  std::vector<uint8_t> pixels = source;
  JsonParameter doc;
  doc.Parse(R"({"JKEY_TONR_VALUE":{"JKEY_TONR_CIRCLE_X":40,"JKEY_TONR_CIRCLE_Y":-20,)"
            R"("JKEY_TONR_GAMMA":200,"JKEY_TONR_BRIGHTNESS":5,"JKEY_TONR_CONTRAST":10,)"
            R"("JKEY_TONR_SHADOW":-5,"JKEY_TONR_HIGHLIGHT":5,"JKEY_TONR_MAX_OD":-10}})");
  const TONRImageView view{pixels.data(), pixels.size(), kWidth, kHeight, true};
  for (auto _ : state) {
    // The view points at pixels, which is refilled from source outside the timed region, so every
    // timed call tones the same input.
    state.PauseTiming();
    pixels = source;
    state.ResumeTiming();
    if (ApplyTONR(doc, view) != 0) state.SkipWithError("ApplyTONR failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  SetMegapixels(state);
}
BENCHMARK(BM_ApplyTONR)->Unit(benchmark::kMillisecond);

// The conversion alone, without the gamma.
void BM_ConvertTONR(benchmark::State& state) {
  std::vector<uint8_t> pixels = GrayImage();
  TONRParameters p;
  p.circleX = 40;
  p.contrast = 10;
  // Rows are packed: the stride is 2000 * 4 = 8000 bytes for 32-bit ARGB.
  const TONRImageDesc desc{kWidth, kHeight, 32, TONRFormat::kARGB, kWidth * 4};
  // The buffer is not restored, so after the first iteration each call converts the previous
  // result; a fresh context is made each time.
  for (auto _ : state) {
    TONRContext context{};
    if (ConvertTONR(&context, &p, &desc, pixels.data()) != TONRResult::kOk) {
      state.SkipWithError("ConvertTONR failed");
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  SetMegapixels(state);
}
BENCHMARK(BM_ConvertTONR)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
