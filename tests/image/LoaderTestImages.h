// Small images made by the loader and EXIF tests: JPEG files written with
// libjpeg (with chosen APP markers), TIFF files written with libtiff, and
// hand-built TIFF byte streams for headers libtiff would not write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace loadertest {

// Sample generator: (x, y, channel) -> value.
using SampleFn = std::function<int(int x, int y, int c)>;

// Masking with 0xFF keeps values in 0..255; (10, 20, 1) gives 70 + 60 + 60 = 190, and the 60 per
// channel keeps channels apart.
inline int Gradient(int x, int y, int c) { return (x * 7 + y * 3 + c * 60) & 0xFF; }

struct JpegRecipe {
  int width = 320;
  int height = 240;
  int components = 3;  // 1, 3 or 4
  J_COLOR_SPACE inSpace = JCS_RGB;
  bool writeJfif = true;
  int density = 1;
  int quality = 95;
  // Markers written right after the header, in this order.
  std::vector<std::pair<int, std::string>> markers;
  SampleFn samples = Gradient;
};

// Uses libjpeg's standard error manager, which exits the process on a codec error, so false comes
// back only when the file cannot be created.
inline bool WriteJpeg(const std::string& path, const JpegRecipe& recipe) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = recipe.width;
  cinfo.image_height = recipe.height;
  cinfo.input_components = recipe.components;
  cinfo.in_color_space = recipe.inSpace;
  // jpeg_set_defaults reads in_color_space and resets quality, JFIF and density, so it runs after
  // the fields above and before the overrides below; CMYK input is also stored as CMYK.
  jpeg_set_defaults(&cinfo);
  if (recipe.inSpace == JCS_CMYK) jpeg_set_colorspace(&cinfo, JCS_CMYK);
  jpeg_set_quality(&cinfo, recipe.quality, TRUE);
  cinfo.write_JFIF_header = recipe.writeJfif ? TRUE : FALSE;
  cinfo.X_density = static_cast<UINT16>(recipe.density);
  cinfo.Y_density = static_cast<UINT16>(recipe.density);
  jpeg_start_compress(&cinfo, TRUE);
  // Markers can only be written between jpeg_start_compress and the first scanline, which puts
  // them right after the header in recipe order.
  for (const auto& marker : recipe.markers) {
    jpeg_write_marker(&cinfo, marker.first, reinterpret_cast<const JOCTET*>(marker.second.data()),
                      static_cast<unsigned>(marker.second.size()));
  }
  // One interleaved scanline of components samples per pixel, refilled from the sample function
  // for each row.
  std::vector<JSAMPLE> row(static_cast<size_t>(recipe.width) * recipe.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < recipe.width; ++x) {
      for (int c = 0; c < recipe.components; ++c) {
        row[static_cast<size_t>(x) * recipe.components + c] =
            static_cast<JSAMPLE>(recipe.samples(x, y, c));
      }
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
  return true;
}

// Decodes a JPEG with plain libjpeg at 1/denominator scale into packed
// samples of its output colour space.
inline std::vector<uint8_t> ReferenceDecode(const std::string& path, int denominator, int& width,
                                            int& height, int& components) {
  std::vector<uint8_t> pixels;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // On open failure the result is empty and width, height and components are left untouched.
  if (!file) return pixels;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg scales by scale_num/scale_denom with sizes rounded up, so a 320 x 240 file at
  // denominator 8 gives 40 x 30.
  cinfo.scale_num = 1;
  cinfo.scale_denom = denominator;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  // Output components follow libjpeg's output colour space, so YCbCr data comes back as three RGB
  // samples.
  components = cinfo.output_components;
  pixels.resize(static_cast<size_t>(width) * height * components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * width * components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return pixels;
}

struct TiffRecipe {
  uint32_t width = 300;
  uint32_t height = 250;
  uint16_t samples = 3;
  uint16_t bits = 8;
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t planar = PLANARCONFIG_CONTIG;
  bool tiled = false;
  std::string icc;
  std::string make;
  // Zero writes no resolution tags; a positive value sets X and Y alike.
  float xResolution = 0;
  // Sample value (8 or 16 bits) for (x, y, channel).
  SampleFn samplesFn = Gradient;
};

// Clears libtiff's process-wide handlers, so later libtiff calls anywhere in the process stay
// silent too.
inline void QuietTiff() {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
}

inline bool WriteTiff(const std::string& path, const TiffRecipe& recipe) {
  QuietTiff();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, recipe.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, recipe.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, recipe.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, recipe.bits);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, recipe.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, recipe.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, recipe.planar);
  // A fourth RGB sample is declared as unassociated alpha, so ExtraSamples accounts for the sample
  // beyond the colour channels.
  if (recipe.samples == 4 && recipe.photometric == PHOTOMETRIC_RGB) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (recipe.photometric == PHOTOMETRIC_PALETTE) {
    // Palette images get an all-zero colour map of 2^bits entries per channel, so an 8-bit palette
    // has 256 black entries.
    std::vector<uint16_t> map(1u << recipe.bits, 0);
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  }
  if (!recipe.icc.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(recipe.icc.size()),
                 recipe.icc.data());
  }
  if (!recipe.make.empty()) TIFFSetField(tiff, TIFFTAG_MAKE, recipe.make.c_str());
  if (recipe.xResolution > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, recipe.xResolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, recipe.xResolution);
  }
  const size_t sampleBytes = recipe.bits / 8;
  bool ok = true;
  if (recipe.tiled) {
    // Tiled files ignore samplesFn: each 16 x 16 tile holds 0x80 and edge tiles run past the
    // image, so 300 x 250 takes 19 x 16 tiles.
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)), 0x80);
    for (uint32_t ty = 0; ty < recipe.height; ty += 16) {
      for (uint32_t tx = 0; tx < recipe.width; tx += 16) {
        ok = ok && TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) >= 0;
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // With separate planes each channel is written as a full image of one sample per pixel and the
    // plane number becomes the channel given to samplesFn; contiguous rows interleave all samples.
    const uint16_t planes = recipe.planar == PLANARCONFIG_SEPARATE ? recipe.samples : 1;
    const uint16_t perRow = recipe.planar == PLANARCONFIG_SEPARATE ? 1 : recipe.samples;
    std::vector<uint8_t> row(static_cast<size_t>(recipe.width) * perRow * sampleBytes);
    for (uint16_t plane = 0; plane < planes && ok; ++plane) {
      for (uint32_t y = 0; y < recipe.height && ok; ++y) {
        for (uint32_t x = 0; x < recipe.width; ++x) {
          for (uint16_t c = 0; c < perRow; ++c) {
            const int value =
                recipe.samplesFn(static_cast<int>(x), static_cast<int>(y), planes > 1 ? plane : c);
            // Byte offset of sample c of pixel x; a 300-wide 8-bit RGB row is 900 bytes.
            const size_t at = (static_cast<size_t>(x) * perRow + c) * sampleBytes;
            if (sampleBytes == 2) {
              const uint16_t v = static_cast<uint16_t>(value);
              // 16-bit values are stored in host byte order, which is the order libtiff uses by
              // default for a new file.
              std::memcpy(&row[at], &v, 2);
            } else {
              row[at] = static_cast<uint8_t>(value);
            }
          }
        }
        // A failed scanline clears ok, which stops both outer loops.
        ok = TIFFWriteScanline(tiff, row.data(), y, plane) >= 0;
      }
    }
  }
  TIFFClose(tiff);
  return ok;
}

// A little-endian classic TIFF built entry by entry, for headers libtiff
// would refuse to write (huge sizes without data, EXIF tags in the first
// directory).
class TiffBytes {
 public:
  // Each adder stores tag, TIFF type code (3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL, 2 ASCII),
  // count and the value's little-endian bytes.
  void Short(uint16_t tag, uint16_t value) { Add(tag, 3, 1, Le16(value)); }
  void Long(uint16_t tag, uint32_t value) { Add(tag, 4, 1, Le32(value)); }
  void Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
    Add(tag, 5, 1, Le32(numerator) + Le32(denominator));
  }
  void SignedRational(uint16_t tag, int32_t numerator, int32_t denominator) {
    Add(tag, 10, 1,
        Le32(static_cast<uint32_t>(numerator)) + Le32(static_cast<uint32_t>(denominator)));
  }
  void Ascii(uint16_t tag, const std::string& text) {
    // The count includes the terminating NUL, so "abc" becomes four bytes with count 4.
    Add(tag, 2, static_cast<uint32_t>(text.size() + 1), text + std::string(1, '\0'));
  }
  // Pixel data appended after the directory; its offset is stored in
  // StripOffsets (273) and its size in StripByteCounts (279).
  void Strip(const std::string& bytes) { strip_ = bytes; }

  // Works on a copy of the entries, so Build can be called again after more entries are added.
  std::string Build() const {
    std::vector<Entry> entries = entries_;
    if (!strip_.empty()) {
      // StripOffsets gets a four-byte placeholder that is patched once the data area's size is
      // known.
      entries.push_back({273, 4, 1, std::string(4, '\0')});
      entries.push_back({279, 4, 1, Le32(static_cast<uint32_t>(strip_.size()))});
    }
    // Entries go out in ascending tag order, as TIFF directories require.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const uint32_t ifd = 8;
    // The directory follows the 8-byte header: a count, 12 bytes per entry and a 4-byte next
    // offset, so with 3 entries outside data starts at 8 + 2 + 36 + 4 = 50.
    const uint32_t dataStart = ifd + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    std::string out = std::string("II") + Le16(42) + Le32(ifd);
    std::string dir = Le16(static_cast<uint16_t>(entries.size()));
    std::string data;
    uint32_t stripOffset = 0;
    for (const Entry& e : entries) {
      dir += Le16(e.tag) + Le16(e.type) + Le32(e.count);
      // Values of up to four bytes sit in the entry, zero padded; longer ones go to the data area,
      // each padded to even length to keep the next offset word aligned.
      if (e.value.size() <= 4) {
        dir += e.value + std::string(4 - e.value.size(), '\0');
      } else {
        dir += Le32(dataStart + static_cast<uint32_t>(data.size()));
        data += e.value;
        if (data.size() & 1) data += '\0';
      }
    }
    dir += Le32(0);
    stripOffset = dataStart + static_cast<uint32_t>(data.size());
    out += dir + data + strip_;
    if (!strip_.empty()) {
      // Patch StripOffsets now that the layout is known.
      for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].tag == 273) {
          const std::string value = Le32(stripOffset);
          // Entry i starts at ifd + 2 + 12 * i, and its value field lies 8 bytes in, after tag,
          // type and count.
          out.replace(ifd + 2 + 12 * i + 8, 4, value);
        }
      }
    }
    return out;
  }

  static std::string Le16(uint16_t v) {
    // Little-endian byte strings, low byte first, matching the II header.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  }
  static std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  }

 private:
  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string value;
  };
  void Add(uint16_t tag, uint16_t type, uint32_t count, std::string value) {
    entries_.push_back({tag, type, count, std::move(value)});
  }
  std::vector<Entry> entries_;
  std::string strip_;
};

}  // namespace loadertest
