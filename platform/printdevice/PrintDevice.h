// The printer device context: a page is drawn into it with fills, lines,
// clips and images, and at the end of the page it is rendered top to bottom
// in bands of rows at the driver's resolution and streamed as a PWG raster
// page into a byte sink (a spool job or a test buffer).
//
// The page is never held as one raster. Each operation is recorded; an image
// (a composited strip) is spilled to a temporary file as soon as it is
// drawn, so memory holds only the operation list, two bands (one being
// rendered while the other is written) and, per band, a window of the
// source rows being sampled (read from the spill file in one go).
// Images are scaled with nearest sampling: destination pixel d of a
// destination n pixels long takes source index floor((d + 0.5) * source
// size / n), the rule of the memory drawers.
//
// Coordinates given to the drawing operations are device pixels relative to
// the drawing origin (the printable area's top-left corner within the sheet,
// as on a printer device context); the raster page covers the whole sheet
// and everything outside the drawn parts stays white.
//
// Colours and samples: the raster type is the caller's choice, made in the
// page set-up: one gray channel (sgray) or three (srgb, adobe-rgb, or rgb for
// a page already in the printer's own colour space), 8 or 16 bits per colour.
// Every colour and image handed to the device is in that type: one sample
// per pixel on a gray page, three on the others. 16-bit samples are
// native-endian uint16_t (the raster stream stores them big-endian as PWG
// requires).
//
// No operation throws; failures are false. After a failure or an Abort the
// document is unusable. The temporary file is removed on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/geometry/Rect.h"

namespace platform {

// Receives the document's bytes in order.
class PrintByteSink {
 public:
  virtual ~PrintByteSink() = default;
  virtual bool Write(const void* data, size_t size) = 0;
};

// The raster's colour space: sgray (1 channel), srgb, adobe-rgb (Adobe RGB
// (1998) numbers) or the device's own rgb (3 channels).
enum class PrintColorSpace { kSGray, kSRGB, kDeviceRGB, kAdobeRGB };

inline int32_t ColorChannels(PrintColorSpace space) {
  return space == PrintColorSpace::kSGray ? 1 : 3;
}

struct PrintPageSetup {
  int32_t widthPixels = 0;  // the whole sheet
  int32_t heightPixels = 0;
  int32_t resolutionX = 0;  // dots per inch
  int32_t resolutionY = 0;
  int32_t originX = 0;  // drawing origin within the sheet
  int32_t originY = 0;
  int32_t bitsPerColor = 8;  // 8 or 16
  PrintColorSpace colorSpace = PrintColorSpace::kSRGB;
  int32_t copies = 1;  // the header's NumCopies
  // Copies carried by the document itself, for a destination that prints
  // one copy of whatever it receives: the page is written this many times,
  // each time a page of its own (1..kMaxDocumentCopies).
  int32_t documentCopies = 1;
  int32_t paperWidthTenthMm = 0;  // physical sheet, for the media size fields
  int32_t paperHeightTenthMm = 0;
  std::string mediaType;     // free text, at most 63 bytes are kept
  int32_t printQuality = 0;  // 0 unspecified, 3 draft, 4 normal, 5 high (job option only)
};

// Sampling rule shared with the tests: source index of destination pixel d.
inline int32_t NearestSourceIndex(int64_t d, int64_t sourceSize, int64_t destinationSize) {
  return static_cast<int32_t>(((2 * d + 1) * sourceSize) / (2 * destinationSize));
}

class PrintDevice {
 public:
  // The document goes to sink; images are spilled into spillFolder (which
  // must end with '/'; empty: the temporary folder).
  explicit PrintDevice(PrintByteSink& sink, std::string spillFolder = std::string());
  ~PrintDevice();
  PrintDevice(const PrintDevice&) = delete;
  PrintDevice& operator=(const PrintDevice&) = delete;

  bool StartDocument();
  bool StartPage(const PrintPageSetup& setup);

  // Later operations are limited to rect (origin-relative); ClearClip lifts it.
  void SetClip(const CVPI::Rect& rect);
  void ClearClip();
  // A colour in the page's colour space; on a gray page red is the level
  // and green and blue are not used.
  bool FillRect(const CVPI::Rect& rect, uint16_t red, uint16_t green, uint16_t blue);
  // An axis-parallel line of the given width from (x0, y0) to (x1, y1),
  // black; slanted lines are drawn as their bounding box.
  bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width);
  // Opaque pixels of the page's colour space (Channels() samples per pixel
  // at the page's depth, rows of stride bytes) stretched onto destination.
  bool DrawImage(const CVPI::Rect& destination, int32_t width, int32_t height, const void* pixels,
                 size_t stride);

  // Renders the page and streams it (documentCopies times). cancelled is
  // asked before each band; when it answers true the page stops and EndPage
  // fails.
  bool EndPage(const std::function<bool()>& cancelled = {});
  bool EndDocument();
  void Abort();

  const PrintPageSetup& Setup() const { return setup_; }
  // Samples per pixel of the open page: 1 for sgray, 3 otherwise.
  int32_t Channels() const { return ColorChannels(setup_.colorSpace); }
  // Rows rendered per band (set by StartPage).
  int32_t BandRows() const { return bandRows_; }
  // Largest band buffer ever held, in bytes (two are held; for memory checks).
  size_t PeakBandBytes() const { return peakBandBytes_; }
  // Image bytes of the open page written to the spill file.
  uint64_t SpilledImageBytes() const;

  // Band buffer size the device aims at.
  static constexpr size_t kBandBytes = 4u << 20;
  // The most copies a document carries (a printer's copies-supported is
  // commonly 1-99 or 1-999).
  static constexpr int32_t kMaxDocumentCopies = 999;
  // The document's bytes are handed to the sink in chunks of this size (a
  // page's last bytes at the end of the page).
  static constexpr size_t kSinkChunkBytes = 1u << 20;
  // Spilled source rows read at once.
  static constexpr size_t kSpillWindowBytes = 1u << 20;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  PrintPageSetup setup_;
  int32_t bandRows_ = 0;
  size_t peakBandBytes_ = 0;

  bool WritePage(const std::function<bool()>& cancelled);
};

}  // namespace platform
