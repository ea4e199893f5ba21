// pwgtopng: writes one PNG per page of a PWG raster document (what the
// engine sends to a printer), keeping 8 or 16 bits per colour.
//
//   pwgtopng [--max-size N] IN.pwg OUT.png
//
// Page 1 goes to OUT.png, page k > 1 to OUT-k.png; each written name is
// printed on its own line. --max-size scales a page down (nearest sampling)
// so that its longer side is at most N pixels; a page printed at different
// horizontal and vertical resolutions gets square pixels at the lower one. Exit status 0 on
// success, 1 when the document cannot be read or a PNG cannot be written, 2 on bad arguments.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/OwnedFile.h"
#include "platform/printdevice/PrintDevice.h"
#include "platform/printdevice/PwgRasterReader.h"

namespace {

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--max-size N] IN.pwg OUT.png\n", program);
  return 2;
}

std::string PageFileName(const std::string& output, int page) {
  if (page == 1) return output;
  const std::string suffix = ".png";
  std::string stem = output;
  if (stem.size() >= suffix.size() &&
      stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0) {
    stem.resize(stem.size() - suffix.size());
  }
  return stem + "-" + std::to_string(page) + suffix;
}

struct PngFile {
  platform::OwnedFile file;  // closed after the writer that uses it is gone
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngFile() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// Streams one page into a PNG, row by row.
bool WritePage(platform::PwgRasterReader& reader, const platform::PwgPageInfo& page,
               const std::string& path, uint32_t maxSize) {
  const uint32_t channels = page.numColors;
  const uint32_t bytesPerSample = page.bitsPerColor / 8;
  if ((channels != 1 && channels != 3) || (page.bitsPerColor != 8 && page.bitsPerColor != 16) ||
      page.bytesPerLine < page.width * channels * bytesPerSample) {
    std::fprintf(stderr, "pwgtopng: page format not supported (%u colours, %u bits)\n", channels,
                 page.bitsPerColor);
    return false;
  }
  uint32_t outWidth = page.width;
  uint32_t outHeight = page.height;
  // Pixels of a page printed at different horizontal and vertical
  // resolutions are not square: the PNG gets square pixels at the lower one.
  if (page.resolutionX > 0 && page.resolutionY > 0 && page.resolutionX != page.resolutionY) {
    const uint32_t lower = std::min(page.resolutionX, page.resolutionY);
    outWidth = std::max<uint32_t>(
        1, static_cast<uint32_t>(uint64_t{page.width} * lower / page.resolutionX));
    outHeight = std::max<uint32_t>(
        1, static_cast<uint32_t>(uint64_t{page.height} * lower / page.resolutionY));
  }
  if (maxSize > 0 && std::max(outWidth, outHeight) > maxSize) {
    const double f = static_cast<double>(maxSize) / std::max(outWidth, outHeight);
    outWidth = std::max<uint32_t>(1, static_cast<uint32_t>(outWidth * f));
    outHeight = std::max<uint32_t>(1, static_cast<uint32_t>(outHeight * f));
  }
  const size_t pixelBytes = static_cast<size_t>(channels) * bytesPerSample;
  std::vector<uint8_t> row(page.bytesPerLine);
  std::vector<uint8_t> outRow(static_cast<size_t>(outWidth) * pixelBytes);

  PngFile out;
  out.file = platform::OpenOwnedFile(path, "wb");
  if (!out.file) {
    std::fprintf(stderr, "pwgtopng: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  out.info = out.png ? png_create_info_struct(out.png) : nullptr;
  if (!out.png || !out.info) return false;
  if (setjmp(png_jmpbuf(out.png))) {
    std::fprintf(stderr, "pwgtopng: PNG write failed for %s\n", path.c_str());
    return false;
  }
  png_init_io(out.png, out.file.get());
  png_set_IHDR(out.png, out.info, outWidth, outHeight, static_cast<int>(page.bitsPerColor),
               channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (page.resolutionX > 0 && page.resolutionY > 0 && outWidth == page.width &&
      outHeight == page.height) {
    png_set_pHYs(out.png, out.info, static_cast<png_uint_32>(page.resolutionX / 0.0254 + 0.5),
                 static_cast<png_uint_32>(page.resolutionY / 0.0254 + 0.5), PNG_RESOLUTION_METER);
  }
  png_set_compression_level(out.png, 3);
  png_write_info(out.png, out.info);
  // The reader hands out native-endian 16-bit samples; PNG stores big-endian.
  if (page.bitsPerColor == 16) {
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    if (first == 1) png_set_swap(out.png);
  }
  uint32_t nextOut = 0;
  for (uint32_t y = 0; y < page.height; ++y) {
    if (!reader.ReadRow(row.data())) {
      std::fprintf(stderr, "pwgtopng: page data ends early at row %u\n", y);
      return false;
    }
    // Emit every output row whose source row is y.
    while (nextOut < outHeight && static_cast<uint32_t>(platform::NearestSourceIndex(
                                      nextOut, page.height, outHeight)) == y) {
      if (outWidth == page.width) {
        std::memcpy(outRow.data(), row.data(), outRow.size());
      } else {
        for (uint32_t x = 0; x < outWidth; ++x) {
          const auto sx =
              static_cast<size_t>(platform::NearestSourceIndex(x, page.width, outWidth));
          std::memcpy(&outRow[x * pixelBytes], &row[sx * pixelBytes], pixelBytes);
        }
      }
      png_write_row(out.png, outRow.data());
      ++nextOut;
    }
  }
  png_write_end(out.png, nullptr);
  return std::fflush(out.file.get()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t maxSize = 0;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--max-size" && i + 1 < argc) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || v <= 0 || v > 1000000) return Usage(argv[0]);
      maxSize = static_cast<uint32_t>(v);
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(argv[0]);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage(argv[0]);

  platform::PwgRasterReader reader;
  if (!reader.Open(positional[0])) {
    std::fprintf(stderr, "pwgtopng: cannot read %s as a PWG raster document\n",
                 positional[0].c_str());
    return 1;
  }
  int pages = 0;
  platform::PwgPageInfo page;
  while (reader.NextPage(page)) {
    ++pages;
    const std::string path = PageFileName(positional[1], pages);
    if (!WritePage(reader, page, path, maxSize)) {
      std::remove(path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  if (pages == 0) {
    std::fprintf(stderr, "pwgtopng: %s has no pages\n", positional[0].c_str());
    return 1;
  }
  return 0;
}
