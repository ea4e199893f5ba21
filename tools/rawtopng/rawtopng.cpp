// rawtopng: converts a raw image file (headerless interleaved pixels, as the
// engine writes them) into a PNG, for looking at what the engine produced.
//
//   rawtopng [--layout argb|rgba] [--bits 8|16] [--no-alpha] WIDTH HEIGHT IN.raw OUT.png
//
// The default is the engine's exchange layout: ARGB, 8 bits per channel.
// 16-bit files hold little-endian samples (the widened region files).
// The file size must be exactly WIDTH x HEIGHT x 4 x bits / 8 bytes.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/OwnedFile.h"

namespace {

struct Options {
  bool argb = true;
  int bits = 8;
  bool alpha = true;
  long width = 0;
  long height = 0;
  std::string input;
  std::string output;
};

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--layout argb|rgba] [--bits 8|16] [--no-alpha] WIDTH HEIGHT IN.raw "
               "OUT.png\n",
               program);
  return 2;
}

bool ParseSize(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value > 0 && value <= 1000000;
}

bool ParseArguments(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--layout" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "argb" && v != "rgba") return false;
      o.argb = v == "argb";
    } else if (a == "--bits" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "8" && v != "16") return false;
      o.bits = std::atoi(v.c_str());
    } else if (a == "--no-alpha") {
      o.alpha = false;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 4) return false;
  o.input = positional[2];
  o.output = positional[3];
  return ParseSize(positional[0].c_str(), o.width) && ParseSize(positional[1].c_str(), o.height);
}

bool ReadRaw(const Options& o, std::vector<uint8_t>& pixels) {
  std::ifstream in(o.input, std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "rawtopng: cannot open %s\n", o.input.c_str());
    return false;
  }
  const auto size = static_cast<unsigned long long>(in.tellg());
  const unsigned long long expected = static_cast<unsigned long long>(o.width) *
                                      static_cast<unsigned long long>(o.height) * 4ull *
                                      static_cast<unsigned long long>(o.bits / 8);
  if (size != expected) {
    std::fprintf(stderr, "rawtopng: %s holds %llu bytes; %ld x %ld at %d bits needs %llu\n",
                 o.input.c_str(), size, o.width, o.height, o.bits, expected);
    return false;
  }
  pixels.resize(static_cast<size_t>(expected));
  in.seekg(0);
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(expected)));
}

// Reorders each pixel into R, G, B[, A] with samples in PNG's big-endian order.
std::vector<uint8_t> ToPngRows(const Options& o, const std::vector<uint8_t>& pixels) {
  const size_t bytesPerSample = static_cast<size_t>(o.bits / 8);
  const size_t inPixel = 4 * bytesPerSample;
  const size_t outChannels = o.alpha ? 4 : 3;
  const size_t count = pixels.size() / inPixel;
  // Source channel index of R, G, B, A.
  const int order[4] = {o.argb ? 1 : 0, o.argb ? 2 : 1, o.argb ? 3 : 2, o.argb ? 0 : 3};
  std::vector<uint8_t> out(count * outChannels * bytesPerSample);
  for (size_t p = 0; p < count; ++p) {
    const uint8_t* in = &pixels[p * inPixel];
    uint8_t* o8 = &out[p * outChannels * bytesPerSample];
    for (size_t c = 0; c < outChannels; ++c) {
      const uint8_t* s = in + static_cast<size_t>(order[c]) * bytesPerSample;
      if (bytesPerSample == 1) {
        o8[c] = s[0];
      } else {
        o8[2 * c] = s[1];  // little-endian in, big-endian out
        o8[2 * c + 1] = s[0];
      }
    }
  }
  return out;
}

// libpng reports errors by longjmp back here; nothing set after setjmp is
// read once it has jumped.
bool WriteRows(png_structp png, png_infop info, std::FILE* f, const Options& o,
               const std::vector<uint8_t>& rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(o.width), static_cast<png_uint_32>(o.height),
               o.bits, o.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = rows.size() / static_cast<size_t>(o.height);
  for (long y = 0; y < o.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&rows[static_cast<size_t>(y) * stride]));
  }
  png_write_end(png, nullptr);
  return true;
}

bool WritePng(const Options& o, const std::vector<uint8_t>& rows) {
  platform::OwnedFile f = platform::OpenOwnedFile(o.output, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "rawtopng: cannot create %s\n", o.output.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = png != nullptr && info != nullptr && WriteRows(png, info, f.get(), o, rows);
  png_destroy_write_struct(&png, &info);
  ok = platform::CloseOwnedFile(std::move(f)) && ok;
  if (!ok) {
    std::fprintf(stderr, "rawtopng: writing %s failed\n", o.output.c_str());
    std::remove(o.output.c_str());  // no half-written PNG
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArguments(argc, argv, o)) return Usage(argv[0]);
  std::vector<uint8_t> pixels;
  if (!ReadRaw(o, pixels)) return 1;
  return WritePng(o, ToPngRows(o, pixels)) ? 0 : 1;
}
