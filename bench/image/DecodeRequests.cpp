// Drives one long-running renderhost with DecodeImage requests, as the front
// end does, and reports the time per request and the engine's peak resident
// memory. Also writes the synthetic test photograph.
//
//   bench_decode_requests make-jpeg OUT.jpg WIDTH HEIGHT QUALITY
//   bench_decode_requests requests [--renderhost PATH] [--repeat N] [--max SIZE]
//                                  [--workdir DIR] PHOTO.jpg...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE

#include "bench/support/EngineSession.h"

namespace {

using bench::EngineSession;
using bench::JsonString;
using bench::ReplySucceeded;

// A smooth, photo-like picture (gradients, soft shapes, a little texture),
// so that the JPEG's size and decode cost resemble a camera image.
bool MakeJpeg(const std::string& path, int w, int h, int quality) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  uint32_t noise = 12345;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 15) - 8;
      const double fx = static_cast<double>(x) / w;
      const double fy = static_cast<double>(y) / h;
      const double blob = std::exp(-((fx - 0.6) * (fx - 0.6) + (fy - 0.4) * (fy - 0.4)) * 12.0);
      const double ripple = std::sin(x * 0.02 + std::cos(y * 0.015) * 3.0);
      row[x * 3] = static_cast<uint8_t>(std::clamp(60 + 150 * blob + 20 * ripple + n, 0.0, 255.0));
      row[x * 3 + 1] =
          static_cast<uint8_t>(std::clamp(90 + 100 * fy + 25 * ripple + n, 0.0, 255.0));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(180 - 120 * fy + 30 * blob + n, 0.0, 255.0));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

int Requests(int argc, char** argv) {
  std::string renderhost = QUILLOT_RENDERHOST_PATH;
  std::string workdir = "/tmp";
  int repeat = 10;
  int maxSize = 2000;
  std::vector<std::string> photos;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--renderhost" && i + 1 < argc) {
      renderhost = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--max" && i + 1 < argc) {
      maxSize = std::atoi(argv[++i]);
    } else if (a == "--workdir" && i + 1 < argc) {
      workdir = argv[++i];
    } else {
      photos.push_back(a);
    }
  }
  EngineSession engine;
  if (!engine.Start(renderhost)) {
    std::fprintf(stderr, "cannot start %s\n", renderhost.c_str());
    return 1;
  }
  const long rssAtStart = engine.PeakRssKiB();
  int failures = 0;
  for (const std::string& photo : photos) {
    const std::string base = workdir + "/out";
    const std::string json = "{\"JKEY_ORIGINAL_IMAGE_PATH\":" + JsonString(photo) +
                             ",\"JKEY_RAW_MAX_SIZE\":" + std::to_string(maxSize) +
                             ",\"JKEY_COLOR_RAW_IMAGE_PATH\":" + JsonString(base + "_color.raw") +
                             ",\"JKEY_GRAY_RAW_IMAGE_PATH\":" + JsonString(base + "_gray.raw") +
                             ",\"JKEY_EXIF_JSON_PATH\":" + JsonString(base + "_exif.json") +
                             ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(base + "_preview.raw") +
                             "}";
    std::vector<double> ms;
    double cpuStart = 0;
    for (int r = 0; r < repeat + 1; ++r) {  // the first request warms up
      std::string reply;
      if (r == 1) cpuStart = engine.CpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = engine.Call("DecodeImage", json, reply) && ReplySucceeded(reply);
      const auto t1 = std::chrono::steady_clock::now();
      if (!ok) {
        ++failures;
        std::fprintf(stderr, "DecodeImage failed for %s\n", photo.c_str());
        break;
      }
      if (r > 0) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    if (ms.empty()) continue;
    const double cpuPerRequest = (engine.CpuMs() - cpuStart) / static_cast<double>(ms.size());
    std::sort(ms.begin(), ms.end());
    const std::string name = photo.substr(photo.find_last_of('/') + 1);
    std::printf(
        "DecodeImage %s max %d: median %.1f ms, min %.1f ms, cpu %.1f ms per request "
        "over %zu requests\n",
        name.c_str(), maxSize, ms[ms.size() / 2], ms.front(), cpuPerRequest, ms.size());
  }
  const long peak = engine.PeakRssKiB();
  std::printf("renderhost peak RSS: %.1f MB (%.1f MB at start)\n", peak / 1024.0,
              rssAtStart / 1024.0);
  const int status = engine.Stop();
  (void)status;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::string(argv[1]) == "make-jpeg") {
    return MakeJpeg(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])) ? 0 : 1;
  }
  if (argc >= 3 && std::string(argv[1]) == "requests") return Requests(argc, argv);
  std::fprintf(stderr,
               "usage: %s make-jpeg OUT.jpg WIDTH HEIGHT QUALITY\n"
               "       %s requests [--renderhost PATH] [--repeat N] [--max SIZE] "
               "[--workdir DIR] PHOTO.jpg...\n",
               argv[0], argv[0]);
  return 2;
}
