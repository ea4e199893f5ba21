// In-process measurements: the engine's Gaussian blur against libvips'
// gaussblur on the same pixels, and libjpeg's own 1/2-scale decode of the
// photographs given with --jpeg=PATH (repeatable), the floor that a decode
// request is compared with.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/image/PixelFilters.h"

namespace {

// Both blur benchmarks run on the same 2000 x 1333 four-channel image, and the radius also serves
// as libvips' sigma.
constexpr int kBlurWidth = 2000;
constexpr int kBlurHeight = 1333;
constexpr int kBlurRadius = 10;

// Builds four-byte pixels: first byte 255, then a sine-cosine pattern in 28..228, a horizontal
// ramp in 0..254, and a vertical ramp with 5-bit texture reaching at most 31 + 199 = 230. No
// channel wraps.
std::vector<uint8_t> PhotoLikeARGB(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = 255;
      q[1] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013));
      q[2] = static_cast<uint8_t>((x * 255) / w);
      q[3] = static_cast<uint8_t>(((x ^ y) & 31) + (y * 200) / h);
    }
  }
  return p;
}

void BM_GaussianBlur(benchmark::State& state) {
  const std::vector<uint8_t> source = PhotoLikeARGB(kBlurWidth, kBlurHeight);
  std::vector<uint8_t> work(source.size());
  CI::PixelFilters filters;
  for (auto _ : state) {
    // GaussianBlur works in place, so each iteration first restores the source, outside the
    // timing.
    state.PauseTiming();
    std::memcpy(work.data(), source.data(), source.size());
    state.ResumeTiming();
    filters.GaussianBlur(work.data(), kBlurWidth, kBlurHeight, kBlurRadius);
    benchmark::DoNotOptimize(work.data());
  }
}

void BM_VipsGaussBlur(benchmark::State& state) {
  const std::vector<uint8_t> source = PhotoLikeARGB(kBlurWidth, kBlurHeight);
  for (auto _ : state) {
    // The image wraps the memory of source rather than copying it. It is built, blurred and freed
    // inside the loop, so that set-up is timed too.
    VipsImage* in = vips_image_new_from_memory(source.data(), source.size(), kBlurWidth,
                                               kBlurHeight, 4, VIPS_FORMAT_UCHAR);
    VipsImage* blurred = nullptr;
    size_t size = 0;
    void* pixels = nullptr;
    if (in != nullptr &&
        vips_gaussblur(in, &blurred, static_cast<double>(kBlurRadius), nullptr) == 0) {
      // libvips evaluates lazily, so writing to memory is what makes the blur actually run.
      pixels = vips_image_write_to_memory(blurred, &size);
    }
    // Any failure leaves pixels null; g_free of null does nothing, and the unrefs skip null
    // images.
    if (pixels == nullptr) state.SkipWithError("vips gaussblur failed");
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    if (blurred != nullptr) g_object_unref(blurred);
    if (in != nullptr) g_object_unref(in);
  }
}

// The file is opened and its header parsed on every iteration, so the time covers those steps as
// well as the scaled decode.
void BM_LibjpegHalfDecode(benchmark::State& state, const std::string& path) {
  std::vector<uint8_t> image;
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("cannot open the JPEG");
      return;
    }
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg scales during decompression: a 6000 x 4000 photograph comes out at 3000 x 2000 RGB,
    // which is 18,000,000 bytes.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 2;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
    // The path is the same every iteration, so after the first resize the size is unchanged and no
    // further allocation is timed.
    image.resize(stride * cinfo.output_height);  // sized once, reused
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = image.data() + stride * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    benchmark::DoNotOptimize(image.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) return 1;
  // With the operation cache set to 0, no vips result is reused between iterations.
  vips_cache_set_max(0);  // every iteration computes
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each --jpeg=PATH registers one decode benchmark named after the file's base name and is kept
    // out of rest. Every other argument, argv[0] included, is passed on.
    if (arg.rfind("--jpeg=", 0) == 0) {
      const std::string path = arg.substr(7);
      const std::string name = path.substr(path.find_last_of('/') + 1);
      benchmark::RegisterBenchmark(("LibjpegHalfDecode/" + name).c_str(),
                                   [path](benchmark::State& s) { BM_LibjpegHalfDecode(s, path); })
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    } else {
      rest.push_back(argv[i]);
    }
  }
  // CPU columns are the whole process (all worker threads), which stays
  // meaningful on a machine shared with other work.
  benchmark::RegisterBenchmark("GaussianBlur/2000x1333/r10", BM_GaussianBlur)
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
  benchmark::RegisterBenchmark("VipsGaussBlur/2000x1333/sigma10", BM_VipsGaussBlur)
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
  int count = static_cast<int>(rest.size());
  // Initialize parses only the remaining arguments, so Google Benchmark never sees the --jpeg=
  // flags.
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // vips_shutdown runs only after all benchmarks have finished, since the vips blur benchmark
  // depends on libvips until then.
  vips_shutdown();
  return 0;
}
