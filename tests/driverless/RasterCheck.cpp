// The print command of the test printer (ippeveprinter -c): checks the PWG
// raster of every job against the printer's lists and the job's media-col,
// reading the raster on its own (no engine or libcups code), and fails the
// job with "ERROR: raster check: ..." when they differ.
//
//   quillot_raster_check FILE
//
// The printer passes its lists and the job's attributes in IPP_* variables.
// RASTER_CHECK_DIR (from the test) receives <job id>.txt with what was
// checked (key=value lines, "verdict=ok" or "verdict=<why>"; the page count;
// the samples of four pixels of the last page, at the centres of its
// quarters, "sample-1" to "sample-4", left to right and top to bottom,
// 16-bit samples as numbers up to 65535). Files there
// steer the printer for fault tests:
//   stop  : its text is a printer-state-reason the printer reports (e.g.
//           media-empty-error); the job then waits for cancellation
//   slow  : the job takes 3 s more, so a test can cancel it midway
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

uint32_t U32(const unsigned char* h, std::size_t offset) {
  return (uint32_t(h[offset]) << 24) | (uint32_t(h[offset + 1]) << 16) |
         (uint32_t(h[offset + 2]) << 8) | h[offset + 3];
}

std::string Text(const unsigned char* h, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(h + offset),
                     strnlen(reinterpret_cast<const char*>(h + offset), 64));
}

bool InList(const std::string& list, const std::string& value) {
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    if (item == value) return true;
  return false;
}

// "x-dimension=10160" inside a media-col text.
long Member(const std::string& col, const std::string& name) {
  const std::size_t at = col.find(name + "=");
  return at == std::string::npos ? -1
                                 : std::strtol(col.c_str() + at + name.size() + 1, nullptr, 10);
}

// A pixel the check reports: its position as fractions of the page.
struct Probe {
  double x, y;
};
constexpr Probe kProbes[] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

// Decodes one page's rows (PWG run-length): false when the data ends early.
// samples[i] receives the samples of probe i ("r,g,b" or "v"), big-endian
// 16-bit samples read as numbers.
bool DecodeRows(std::FILE* f, uint32_t width, uint32_t height, uint32_t bytesPerLine,
                uint32_t bytesPerPixel, uint32_t bits, std::vector<std::string>& samples) {
  std::vector<unsigned char> line(bytesPerLine);
  samples.assign(std::size(kProbes), "");
  uint32_t y = 0;
  while (y < height) {
    const int repeat = std::fgetc(f);
    if (repeat == EOF) return false;
    uint32_t x = 0;
    while (x < bytesPerLine) {
      const int code = std::fgetc(f);
      if (code == EOF) return false;
      if (code < 128) {  // code + 1 repeated pixels
        unsigned char pixel[16];
        const uint32_t n = (code + 1) * bytesPerPixel;
        if (bytesPerPixel > sizeof(pixel) || x + n > bytesPerLine ||
            std::fread(pixel, 1, bytesPerPixel, f) != bytesPerPixel)
          return false;
        for (const uint32_t end = x + n; x < end; x += bytesPerPixel)
          std::memcpy(line.data() + x, pixel, bytesPerPixel);
      } else {  // 257 - code literal pixels
        const uint32_t n = (257 - code) * bytesPerPixel;
        if (x + n > bytesPerLine || std::fread(line.data() + x, 1, n, f) != n) return false;
        x += n;
      }
    }
    if (x != bytesPerLine) return false;
    const uint32_t last = y + static_cast<uint32_t>(repeat);
    for (std::size_t i = 0; i < std::size(kProbes); ++i) {
      const auto py = static_cast<uint32_t>(kProbes[i].y * height);
      if (py < y || py > last) continue;
      const auto px = static_cast<uint32_t>(kProbes[i].x * width);
      if ((std::size_t{px} + 1) * bytesPerPixel > bytesPerLine) continue;
      const unsigned char* p = line.data() + std::size_t{px} * bytesPerPixel;
      const uint32_t step = bits / 8;
      for (uint32_t k = 0; k < bytesPerPixel / step; ++k) {
        const uint32_t v = step == 2 ? (uint32_t(p[2 * k]) << 8) | p[2 * k + 1] : p[k];
        samples[i] += (k ? "," : "") + std::to_string(v);
      }
    }
    y = last + 1;
  }
  return y == height;
}

std::string Check(const std::string& path, std::map<std::string, std::string>& record) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "cannot open the document";
  char sync[4];
  if (std::fread(sync, 1, 4, f) != 4 || std::memcmp(sync, "RaS2", 4) != 0) {
    std::fclose(f);
    return "not a PWG raster document";
  }
  std::string verdict;
  int pages = 0;
  unsigned char h[1800];
  std::memcpy(h, sync, 4);
  while (std::fread(h + 4, 1, 1796, f) == 1796) {
    ++pages;
    const uint32_t resX = U32(h, 280), resY = U32(h, 284);
    const uint32_t pageW = U32(h, 356), pageH = U32(h, 360);
    const uint32_t width = U32(h, 376), height = U32(h, 380);
    const uint32_t bits = U32(h, 388), bpp = U32(h, 392), bpl = U32(h, 396);
    const uint32_t space = U32(h, 404), colors = U32(h, 424);
    const std::string spaceName = space == 19   ? "srgb"
                                  : space == 18 ? "sgray"
                                  : space == 20 ? "adobe-rgb"
                                                : "cs" + std::to_string(space);
    const std::string type = spaceName + "_" + std::to_string(bits);
    record["type"] = type;
    record["resolution"] = std::to_string(resX) + "x" + std::to_string(resY);
    record["pixels"] = std::to_string(width) + "x" + std::to_string(height);
    record["points"] = std::to_string(pageW) + "x" + std::to_string(pageH);
    record["media-type-header"] = Text(h, 132);
    record["print-quality-header"] = std::to_string(U32(h, 488));
    bool box = false;
    for (std::size_t o = 288; o < 304; o += 4) box = box || U32(h, o) != 0;
    const std::string mediaCol = Env("IPP_MEDIA_COL");
    const long x = Member(mediaCol, "x-dimension"), y = Member(mediaCol, "y-dimension");
    auto fail = [&](const std::string& why) {
      if (verdict.empty()) verdict = why;
    };
    if (resX != resY ||
        !InList(Env("IPP_PWG_RASTER_DOCUMENT_RESOLUTION_SUPPORTED"), std::to_string(resX) + "dpi"))
      fail("resolution " + record["resolution"] + " is not listed");
    if (!InList(Env("IPP_PWG_RASTER_DOCUMENT_TYPE_SUPPORTED"), type))
      fail("raster type " + type + " is not listed");
    if (colors != (space == 18 ? 1u : 3u) || bpp != bits * colors || bpl != width * bpp / 8)
      fail("inconsistent pixel layout");
    if (box) fail("ImagingBoundingBox is not zero");
    if (x <= 0 || y <= 0) {
      fail("the job has no media-col media-size");
    } else {
      if (std::lround(x * 72.0 / 2540) != pageW || std::lround(y * 72.0 / 2540) != pageH)
        fail("PageSize " + record["points"] + " pt differs from media-size " + std::to_string(x) +
             "x" + std::to_string(y));
      if (std::labs(std::lround(x * resX / 2540.0) - long(width)) > 1 ||
          std::labs(std::lround(y * resY / 2540.0) - long(height)) > 1)
        fail("page of " + record["pixels"] + " pixels is not the media size at " +
             record["resolution"]);
    }
    const std::string mode = Env("IPP_PRINT_COLOR_MODE");
    if ((mode == "monochrome") != (space == 18))
      fail("print-color-mode " + mode + " with a " + type + " raster");
    std::vector<std::string> samples;
    if (bits != 8 && bits != 16) {
      fail("bits per colour " + std::to_string(bits));
    } else if (!DecodeRows(f, width, height, bpl, bpp / 8, bits, samples)) {
      fail("the page's rows are cut short or malformed");
    }
    for (std::size_t i = 0; i < samples.size(); ++i)
      record["sample-" + std::to_string(i + 1)] = samples[i];
  }
  std::fclose(f);
  // A job of several copies may carry them as pages (the document of a
  // queue that prints once what it receives); every page is checked.
  record["pages"] = std::to_string(pages);
  if (pages == 0) return verdict.empty() ? "no page" : verdict;
  return verdict;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = Env("RASTER_CHECK_DIR");
  const std::string job = Env("IPP_JOB_ID");
  std::string stop;
  if (!dir.empty()) std::getline(std::ifstream(dir + "/stop"), stop);
  if (!stop.empty()) {
    std::fprintf(stderr, "STATE: +%s\n", stop.c_str());
    std::fflush(stderr);
    // The printer waits for paper; the client is expected to cancel.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::fprintf(stderr, "ERROR: raster check: stopped (%s)\n", stop.c_str());
    return 1;
  }
  std::fprintf(stderr, "STATE: -media-empty,media-jam\n");
  std::map<std::string, std::string> record;
  const std::string verdict = argc > 1 ? Check(argv[1], record) : "no document";
  for (const char* name : {"IPP_MEDIA_COL", "IPP_PRINT_QUALITY", "IPP_PRINT_COLOR_MODE",
                           "IPP_COPIES", "IPP_DOCUMENT_FORMAT", "IPP_JOB_NAME"})
    record[name] = Env(name);
  record["verdict"] = verdict.empty() ? "ok" : verdict;
  if (!dir.empty() && !job.empty()) {
    std::ofstream out(dir + "/" + job + ".tmp");
    for (const auto& [k, v] : record) out << k << "=" << v << "\n";
    out.close();
    std::rename((dir + "/" + job + ".tmp").c_str(), (dir + "/" + job + ".txt").c_str());
  }
  if (!dir.empty() && ::access((dir + "/slow").c_str(), F_OK) == 0)
    std::this_thread::sleep_for(std::chrono::seconds(3));
  if (!verdict.empty()) {
    std::fprintf(stderr, "ERROR: raster check: %s\n", verdict.c_str());
    return 1;
  }
  return 0;
}
