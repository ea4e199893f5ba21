// sRGB -> Adobe RGB (1998), perceptual, on 8-bit ARGB and RGBA buffers of
// 2000 x 1333 and 6000 x 4000 pixels: a single-threaded cmsDoTransform
// baseline, LittleCMSColorTransformer (banded, with and without black-point
// compensation), OSDependColorTransformer, and the 16 -> 8 dither path.
// Throughput is reported as MP/s.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/color/ColorTransformer.h"
#include "engine/color/LittleCMSColorTransformer.h"
#include "engine/color/OSDependColorTransformer.h"
#include "platform/color/StandardProfiles.h"

namespace {

// Reads the whole profile file for the given standard colour space into memory. A file that cannot
// be opened yields an empty vector rather than an error.
std::vector<uint8_t> ReadProfile(platform::color::StandardColorSpace space) {
  std::ifstream in(platform::color::StandardProfilePath(space), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& SRGB() {
  // The bytes are read once, on first use, and kept for the life of the process, so every
  // benchmark and every argument set shares one copy.
  static const auto bytes = ReadProfile(platform::color::StandardColorSpace::kSRGB);
  return bytes;
}
const std::vector<uint8_t>& AdobeRGB() {
  static const auto bytes = ReadProfile(platform::color::StandardColorSpace::kAdobeRGB);
  return bytes;
}

// Produces pseudo-random bytes from xorshift with a fixed nonzero seed, so every run and every
// benchmark transforms identical input. The state never reaches zero from a nonzero start.
std::vector<uint8_t> Pattern(std::size_t bytes) {
  std::vector<uint8_t> out(bytes);
  uint32_t x = 2463534242u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only the low byte of each new state is kept.
    b = static_cast<uint8_t>(x);
  }
  return out;
}

void SetRate(benchmark::State& state, int width, int height) {
  // With kIsIterationInvariantRate the value is multiplied by the iteration count and divided by
  // elapsed time. For example, 2000 x 1333 gives 2.666 MP per iteration, so 30 iterations in 2 s
  // report 39.99 MP/s.
  state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// args: width, height, pixel type (2 RGBA, 3 ARGB), black-point compensation
void Baseline(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const bool argb = state.range(2) == PixelType::kARGB;
  // NOCACHE turns off Little CMS's cache of the last pixel converted. COPY_ALPHA carries the
  // fourth channel from input to output, which the transform otherwise leaves unwritten.
  cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA;
  if (state.range(3)) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  cmsHPROFILE s = cmsOpenProfileFromMem(SRGB().data(), cmsUInt32Number(SRGB().size()));
  cmsHPROFILE d = cmsOpenProfileFromMem(AdobeRGB().data(), cmsUInt32Number(AdobeRGB().size()));
  // The same 8-bit layout serves as both input and output, matching what Banded requests with
  // SetPixelTypes(type, type).
  const cmsUInt32Number format = argb ? TYPE_ARGB_8 : TYPE_RGBA_8;
  cmsHTRANSFORM t = cmsCreateTransform(s, format, d, format, INTENT_PERCEPTUAL, flags);
  std::vector<uint8_t> src = Pattern(std::size_t(width) * height * 4), dst(src.size());
  for (auto _ : state) {
    // The count is in pixels, not bytes; both buffers hold four bytes per pixel.
    cmsDoTransform(t, src.data(), dst.data(), cmsUInt32Number(width) * height);
    benchmark::DoNotOptimize(dst.data());
  }
  // Transform creation above and teardown here both fall outside the timed loop.
  cmsDeleteTransform(t);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
  SetRate(state, width, height);
}

template <typename Transformer>
void Banded(benchmark::State& state, int inDepth) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const int type = int(state.range(2));
  // Transformer must be default-constructible and provide the set-up calls below. They
  // short-circuit, so the first failing call stops the set-up.
  Transformer t;
  if (!t.SetBitDepths(inDepth, 8) || !t.SetPixelTypes(type, type) ||
      !t.SetProfiles(SRGB().data(), SRGB().size(), AdobeRGB().data(), AdobeRGB().size(), 0,
                     state.range(3) != 0) ||
      !t.HasTransform()) {
    state.SkipWithError("cannot set up the transformer");
    return;
  }
  // Input bytes scale with the input depth while the output stays 8-bit. At 2000 x 1333 the 16-bit
  // input is 2,666,000 x 8 = 21,328,000 bytes against a 10,664,000-byte output.
  std::vector<uint8_t> src = Pattern(std::size_t(width) * height * 4 * (inDepth / 8));
  std::vector<uint8_t> dst(std::size_t(width) * height * 4);
  for (auto _ : state) {
    // A failed call ends the benchmark with an error instead of timing an incomplete output, and
    // SetRate is then never reached.
    if (!t.Transform(src.data(), src.size(), width, height, dst.data())) {
      state.SkipWithError("transform failed");
      return;
    }
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state, width, height);
}

void LittleCMS(benchmark::State& state) { Banded<LittleCMSColorTransformer>(state, 8); }
void LittleCMSDither16(benchmark::State& state) { Banded<LittleCMSColorTransformer>(state, 16); }
void OSDepend(benchmark::State& state) { Banded<OSDependColorTransformer>(state, 8); }
void OSDependDither16(benchmark::State& state) { Banded<OSDependColorTransformer>(state, 16); }

// Registers every size and pixel-type pair, and both black-point settings only when withBpc is
// set. That gives 8 argument sets for Baseline and LittleCMS and 4 for the others.
void Sizes(benchmark::internal::Benchmark* b, bool withBpc) {
  for (auto [w, h] : {std::pair{2000, 1333}, std::pair{6000, 4000}})
    for (int type : {PixelType::kARGB, PixelType::kRGBA})
      for (int bpc : withBpc ? std::vector<int>{0, 1} : std::vector<int>{0})
        b->Args({w, h, type, bpc});
  // UseRealTime makes both the reported time and the MP/s rate follow wall time rather than
  // main-thread CPU time.
  b->ArgNames({"w", "h", "type", "bpc"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(Baseline)->Apply([](auto* b) { Sizes(b, true); });
BENCHMARK(LittleCMS)->Apply([](auto* b) { Sizes(b, true); });
BENCHMARK(LittleCMSDither16)->Apply([](auto* b) { Sizes(b, false); });
BENCHMARK(OSDepend)->Apply([](auto* b) { Sizes(b, false); });
BENCHMARK(OSDependDither16)->Apply([](auto* b) { Sizes(b, false); });

BENCHMARK_MAIN();
