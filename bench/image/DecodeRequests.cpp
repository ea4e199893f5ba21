// Drives one long-running renderhost with DecodeImage requests, as the front
// end does, and reports the time per request and the engine's peak resident
// memory. Also writes the synthetic test photographs and the Display P3
// profile a phone photograph carries.
//
//   bench_decode_requests make-jpeg OUT.jpg WIDTH HEIGHT QUALITY [PROFILE.icc]
//   bench_decode_requests make-p3-profile OUT.icc
//   bench_decode_requests requests [--renderhost PATH] [--rounds N] [--max SIZE]
//                                  [--workdir DIR] [--vips] PHOTO.jpg...
//
// With --vips every request is followed by libvips' own thumbnail of the same
// photograph to the same size in this process (what vipsthumbnail -s SIZE
// does for each file of its batch, start-up paid once), timed the same way,
// so that each pair runs under the same load of the machine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE
#include <lcms2.h>
#include <sys/resource.h>
#include <vips/vips.h>

#include "bench/support/EngineSession.h"

namespace {

using bench::EngineSession;
using bench::JsonString;
using bench::ReplySucceeded;

// A smooth, photo-like picture (gradients, soft shapes, a little texture),
// so that the JPEG's size and decode cost resemble a camera image. Chroma is
// subsampled 2x2, as cameras and phones write it; the profile file, when
// given, is embedded.
bool MakeJpeg(const std::string& path, int w, int h, int quality, const std::string& profilePath) {
  std::vector<uint8_t> profile;
  if (!profilePath.empty()) {
    std::FILE* p = std::fopen(profilePath.c_str(), "rb");
    if (p == nullptr) return false;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) {
      profile.insert(profile.end(), chunk, chunk + n);
    }
    std::fclose(p);
    if (profile.empty()) return false;
  }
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
  if (!profile.empty()) {
    jpeg_write_icc_profile(&cinfo, profile.data(), static_cast<unsigned>(profile.size()));
  }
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

// A Display P3 profile as phones embed it: version 4, DCI-P3 primaries with
// the D65 white point and the sRGB tone curve as a parametric curve.
bool MakeP3Profile(const std::string& path) {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  if (curve == nullptr) return false;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (profile == nullptr) return false;
  cmsSetProfileVersion(profile, 4.3);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  bool ok = description != nullptr && cmsMLUsetASCII(description, "en", "US", "Display P3") &&
            cmsWriteTag(profile, cmsSigProfileDescriptionTag, description) &&
            cmsMD5computeID(profile) && cmsSaveProfileToFile(profile, path.c_str());
  if (description != nullptr) cmsMLUfree(description);
  cmsCloseProfile(profile);
  return ok;
}

// The file name of a path.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// User plus system CPU time of this process (all its threads), in ms.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// libvips' thumbnail of photo, its longer side size, written as a .v file
// as vipsthumbnail -s size -o out.v does; wall and CPU milliseconds.
bool VipsThumbnail(const std::string& photo, int size, const std::string& out, double& wallMs,
                   double& cpuMs) {
  const double cpu0 = ProcessCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  VipsImage* thumbnail = nullptr;
  bool ok = vips_thumbnail(photo.c_str(), &thumbnail, size, "height", size, nullptr) == 0 &&
            vips_image_write_to_file(thumbnail, out.c_str(), nullptr) == 0;
  if (thumbnail != nullptr) g_object_unref(thumbnail);
  wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  cpuMs = ProcessCpuMs() - cpu0;
  if (!ok)
    std::fprintf(stderr, "vips_thumbnail failed for %s: %s\n", photo.c_str(), vips_error_buffer());
  return ok;
}

// One warm-up request per photograph, then `rounds` rounds that each decode
// every photograph once, in the order given, so that the photographs
// alternate and a change of load on the machine touches all of them alike.
// Prints one line per request and a summary per photograph.
int Requests(int argc, char** argv) {
  std::string renderhost = QUILLOT_RENDERHOST_PATH;
  std::string workdir = "/tmp";
  int rounds = 10;
  int maxSize = 2000;
  bool withVips = false;
  std::vector<std::string> photos;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--rounds" || a == "--repeat") && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--renderhost" && i + 1 < argc) {
      renderhost = argv[++i];
    } else if (a == "--max" && i + 1 < argc) {
      maxSize = std::atoi(argv[++i]);
    } else if (a == "--workdir" && i + 1 < argc) {
      workdir = argv[++i];
    } else if (a == "--vips") {
      withVips = true;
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
  const std::string base = workdir + "/out";
  const auto request = [&](const std::string& photo) {
    return "{\"JKEY_ORIGINAL_IMAGE_PATH\":" + JsonString(photo) +
           ",\"JKEY_RAW_MAX_SIZE\":" + std::to_string(maxSize) +
           ",\"JKEY_COLOR_RAW_IMAGE_PATH\":" + JsonString(base + "_color.raw") +
           ",\"JKEY_GRAY_RAW_IMAGE_PATH\":" + JsonString(base + "_gray.raw") +
           ",\"JKEY_EXIF_JSON_PATH\":" + JsonString(base + "_exif.json") +
           ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(base + "_preview.raw") + "}";
  };
  // Wall and CPU milliseconds of one request; false when it failed.
  const auto decode = [&](const std::string& photo, double& wallMs, double& cpuMs) {
    std::string reply;
    const double cpu0 = engine.CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = engine.Call("DecodeImage", request(photo), reply) && ReplySucceeded(reply);
    wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs = engine.CpuMs() - cpu0;
    if (!ok) std::fprintf(stderr, "DecodeImage failed for %s\n", photo.c_str());
    return ok;
  };
  double wallMs = 0;
  double cpuMs = 0;
  if (withVips) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    // Every thumbnail is made afresh, never taken from the operation cache.
    vips_cache_set_max(0);
  }
  const std::string thumbnail = workdir + "/thumb.v";
  const auto vips = [&](int round, const std::string& photo) {
    if (!withVips) return true;
    double ms = 0;
    double cpu = 0;
    if (!VipsThumbnail(photo, maxSize, thumbnail, ms, cpu)) return false;
    std::printf("vips %d %s: %.1f ms, cpu %.1f ms\n", round, BaseName(photo).c_str(), ms, cpu);
    return true;
  };
  for (const std::string& photo : photos) {
    if (!decode(photo, wallMs, cpuMs)) return 1;
    std::printf("warm-up %s: %.1f ms, cpu %.1f ms\n", BaseName(photo).c_str(), wallMs, cpuMs);
    if (!vips(0, photo)) return 1;
  }
  std::vector<std::vector<double>> wall(photos.size());
  std::vector<double> cpu(photos.size(), 0.0);
  for (int r = 1; r <= rounds; ++r) {
    for (size_t p = 0; p < photos.size(); ++p) {
      if (!decode(photos[p], wallMs, cpuMs)) return 1;
      wall[p].push_back(wallMs);
      cpu[p] += cpuMs;
      std::printf("round %d %s: %.1f ms, cpu %.1f ms\n", r, BaseName(photos[p]).c_str(), wallMs,
                  cpuMs);
      if (!vips(r, photos[p])) return 1;
    }
  }
  for (size_t p = 0; p < photos.size(); ++p) {
    std::vector<double>& ms = wall[p];
    std::sort(ms.begin(), ms.end());
    std::printf(
        "DecodeImage %s max %d: median %.1f ms, min %.1f ms, cpu %.1f ms per request "
        "over %zu requests\n",
        BaseName(photos[p]).c_str(), maxSize, ms[ms.size() / 2], ms.front(),
        cpu[p] / static_cast<double>(ms.size()), ms.size());
  }
  const long peak = engine.PeakRssKiB();
  std::printf("renderhost peak RSS: %.1f MB (%.1f MB at start)\n", peak / 1024.0,
              rssAtStart / 1024.0);
  return engine.Stop() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 6 || argc == 7) && std::string(argv[1]) == "make-jpeg") {
    return MakeJpeg(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                    argc == 7 ? argv[6] : "")
               ? 0
               : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "make-p3-profile") return MakeP3Profile(argv[2]) ? 0 : 1;
  if (argc >= 3 && std::string(argv[1]) == "requests") return Requests(argc, argv);
  std::fprintf(stderr,
               "usage: %s make-jpeg OUT.jpg WIDTH HEIGHT QUALITY [PROFILE.icc]\n"
               "       %s make-p3-profile OUT.icc\n"
               "       %s requests [--renderhost PATH] [--rounds N] [--max SIZE] "
               "[--workdir DIR] PHOTO.jpg...\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
