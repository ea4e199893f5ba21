// BMP and ICO files written byte by byte from a pixel function, so that the
// decoder's output can be compared with pixels nobody else produced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace loadertest {

// (x, y, rgba) for the pixel in row y (top row 0).
using RgbaFn = std::function<void(int x, int y, uint8_t rgba[4])>;

inline void PutLe16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// BITMAPINFOHEADER of an uncompressed image.
inline void PutInfoHeader(std::string& out, int width, int height, int bits, uint32_t imageBytes) {
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(width));
  PutLe32(out, static_cast<uint32_t>(height));  // negative: rows top first
  PutLe16(out, 1);
  PutLe16(out, static_cast<uint32_t>(bits));
  PutLe32(out, 0);  // no compression
  PutLe32(out, imageBytes);
  PutLe32(out, 2835);  // 72 pixels per inch
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
}

// Rows of 24-bit (BGR) or 32-bit (BGRA) pixels, each padded to 4 bytes, in
// file order: bottom row first unless topDown.
inline std::string PixelRows(int width, int height, int bits, bool topDown, const RgbaFn& pixel) {
  std::string rows;
  const int bytes = bits / 8;
  const int padding = (4 - (width * bytes) % 4) % 4;
  for (int i = 0; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;
    for (int x = 0; x < width; ++x) {
      uint8_t rgba[4] = {0, 0, 0, 255};
      pixel(x, y, rgba);
      rows.push_back(static_cast<char>(rgba[2]));
      rows.push_back(static_cast<char>(rgba[1]));
      rows.push_back(static_cast<char>(rgba[0]));
      if (bytes == 4) rows.push_back(static_cast<char>(rgba[3]));
    }
    rows.append(static_cast<size_t>(padding), '\0');
  }
  return rows;
}

// A 24-bit BMP.
inline std::string BmpBytes(int width, int height, const RgbaFn& pixel, bool topDown = false) {
  const std::string rows = PixelRows(width, height, 24, topDown, pixel);
  std::string out = "BM";
  PutLe32(out, static_cast<uint32_t>(14 + 40 + rows.size()));
  PutLe32(out, 0);
  PutLe32(out, 14 + 40);
  PutInfoHeader(out, width, topDown ? -height : height, 24, static_cast<uint32_t>(rows.size()));
  return out + rows;
}

// An icon file holding one 32-bit image (at most 256 x 256) with its
// transparency in the alpha channel and an empty AND mask.
inline std::string IcoBytes(int width, int height, const RgbaFn& pixel) {
  const std::string rows = PixelRows(width, height, 32, false, pixel);
  const std::string mask(static_cast<size_t>((width + 31) / 32 * 4 * height), '\0');
  std::string image;
  // An icon's header counts the rows of the image and of its mask.
  PutInfoHeader(image, width, height * 2, 32, static_cast<uint32_t>(rows.size() + mask.size()));
  image += rows + mask;
  std::string out;
  PutLe16(out, 0);
  PutLe16(out, 1);                                // icon
  PutLe16(out, 1);                                // one image
  out.push_back(static_cast<char>(width % 256));  // 0 stands for 256
  out.push_back(static_cast<char>(height % 256));
  out.push_back(0);  // no palette
  out.push_back(0);
  PutLe16(out, 1);  // planes
  PutLe16(out, 32);
  PutLe32(out, static_cast<uint32_t>(image.size()));
  PutLe32(out, 6 + 16);
  return out + image;
}

}  // namespace loadertest
