// Reads a PWG raster document page by page and row by row (libcups' raster
// reader), for the viewer tool and for checking printed output.
//
// 16-bit samples are delivered as native-endian uint16_t. No operation
// throws; failures are false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct PwgPageInfo {
  uint32_t width = 0;  // pixels
  uint32_t height = 0;
  uint32_t bitsPerColor = 0;  // 8 or 16
  uint32_t bitsPerPixel = 0;
  uint32_t bytesPerLine = 0;
  uint32_t numColors = 0;
  uint32_t colorSpace = 0;  // the raster colour-space code (1 RGB, 19 sRGB, 18 gray, ...)
  uint32_t resolutionX = 0;
  uint32_t resolutionY = 0;
  uint32_t pageSizeX = 0;  // points
  uint32_t pageSizeY = 0;
  uint32_t numCopies = 0;
  uint32_t printQuality = 0;
  uint32_t totalPageCount = 0;
  std::string mediaType;
  std::string pageSizeName;  // the PWG self-describing media name
};

class PwgRasterReader {
 public:
  PwgRasterReader();
  ~PwgRasterReader();
  PwgRasterReader(const PwgRasterReader&) = delete;
  PwgRasterReader& operator=(const PwgRasterReader&) = delete;

  bool Open(const std::string& path);
  // The next page's header; false at the end of the document or on a
  // broken header.
  bool NextPage(PwgPageInfo& info);
  // One row of the current page (bytesPerLine bytes).
  bool ReadRow(void* row);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
