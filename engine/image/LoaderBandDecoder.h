// Row-band decoding shared by the JPEG and TIFF loaders: source rows are
// read in bands of at most 100 rows, cropped to the region's columns,
// reduced by bilinear resampling, passed through the colour transformer and
// appended to the destination, so that the full-resolution image is never
// held in memory. The decoder keeps its buffers between decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/IImageLoader.h"
#include "engine/image/LoaderBandResampler.h"

namespace CI {
class CImageData;
class CVTanuFileOut;
}  // namespace CI

// Delivers the source rows, top to bottom.
class LoaderRowReader {
 public:
  virtual ~LoaderRowReader() = default;
  // Reads the next count rows into destination (rows packed). False on a
  // read or decode failure.
  virtual bool ReadRows(uint8_t* destination, int32_t count) = 0;
};

// Receives the output rows, top to bottom.
class LoaderPixelSink {
 public:
  virtual ~LoaderPixelSink() = default;
  // Space for the next `bytes` output bytes; null when it does not fit.
  virtual uint8_t* Reserve(size_t bytes) = 0;
  // The reserved bytes are written.
  virtual bool Commit(size_t bytes) = 0;
};

// Writes straight into a zero-initialised-on-demand memory buffer of the
// full output size; rows never written are zero.
class LoaderMemorySink : public LoaderPixelSink {
 public:
  explicit LoaderMemorySink(CI::CImageData& buffer) : buffer_(buffer) {}
  uint8_t* Reserve(size_t bytes) override;
  bool Commit(size_t bytes) override;
  // Zero-fills whatever the bands did not reach.
  void ZeroRemainder();

 private:
  CI::CImageData& buffer_;
  size_t position_ = 0;
};

// Streams the output rows into an open raw image file.
class LoaderFileSink : public LoaderPixelSink {
 public:
  explicit LoaderFileSink(CI::CVTanuFileOut& file) : file_(file) {}
  uint8_t* Reserve(size_t bytes) override;
  bool Commit(size_t bytes) override;

 private:
  CI::CVTanuFileOut& file_;
  std::vector<uint8_t> buffer_;
};

struct LoaderBandSetup {
  int32_t sourceWidth = 0;     // pixels per row as the reader delivers them
  int32_t sourceRows = 0;      // rows the reader can deliver
  int32_t channels = 0;        // samples per source pixel
  int32_t bytesPerSample = 1;  // 1 or 2
  // In the reader's pixel coordinates; none = every row and column.
  std::optional<LoaderRegion> region;
  double factor = 1;  // reduction still to be done by resampling (>= 1)
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  int32_t outputBytesPerPixel = 4;
};

class LoaderBandDecoder {
 public:
  // Number of source rows per band for a reduction factor.
  static int32_t BandRows(double factor);
  // Output rows produced by a band of n source rows after `consumed` source
  // rows and `produced` output rows.
  static int32_t BandOutputRows(double factor, int64_t consumed, int32_t n, int64_t produced);

  bool Decode(const LoaderBandSetup& setup, LoaderRowReader& reader, ColorTransformer& transformer,
              LoaderPixelSink& sink);

 private:
  std::vector<uint8_t> band_;
  std::vector<uint8_t> resampled_;
  std::vector<uint8_t> lastRow_;
  LoaderBandResampler resampler_;
};

// A raw image file for DecodeToRawFile, opened (created or truncated) at
// path; null when it cannot be created.
std::unique_ptr<CI::CVTanuFileOut> OpenLoaderRawFile(const std::string& path);
