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
class DecodedRowObserver;
}  // namespace CI

// Delivers the source rows, top to bottom.
class LoaderRowReader {
 public:
  virtual ~LoaderRowReader() = default;
  // Reads the next count rows into destination (rows packed). False on a
  // read or decode failure.
  virtual bool ReadRows(uint8_t* destination, int32_t count) = 0;
};

// The output rows and columns a sink keeps, ascending, no repeats.
struct LoaderSampling {
  std::vector<int32_t> columns;
  std::vector<int32_t> rows;
};

// Receives the output rows, top to bottom.
class LoaderPixelSink {
 public:
  virtual ~LoaderPixelSink() = default;
  // Asked once, before the first Reserve, by a decoder that can leave
  // pixels out itself: the output rows and columns this sink keeps (null:
  // every one). Once asked, the sink receives only those pixels, the kept
  // columns of each kept row, packed.
  virtual const LoaderSampling* KeepOnly() { return nullptr; }
  // Space for the next `bytes` output bytes; null when it does not fit.
  virtual uint8_t* Reserve(size_t bytes) = 0;
  // The reserved bytes are written.
  virtual bool Commit(size_t bytes) = 0;
};

// Writes straight into a zero-initialised-on-demand memory buffer of the
// full output size; rows never written are zero. With an observer, each
// committed run of whole rows of rowBytes bytes is also shown to it.
class LoaderMemorySink : public LoaderPixelSink {
 public:
  explicit LoaderMemorySink(CI::CImageData& buffer, CI::DecodedRowObserver* observer = nullptr,
                            size_t rowBytes = 0)
      : buffer_(buffer), observer_(observer), rowBytes_(rowBytes) {}
  uint8_t* Reserve(size_t bytes) override;
  bool Commit(size_t bytes) override;
  // Zero-fills whatever the bands did not reach.
  void ZeroRemainder();

 private:
  CI::CImageData& buffer_;
  CI::DecodedRowObserver* observer_;
  size_t rowBytes_;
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

  // Decodes the (region of the) image band by band into sink. With more
  // than one band, the reader runs on the calling thread while a second
  // thread processes the band read before; the sink, the transformer and
  // the reader are each used by one thread at a time.
  bool Decode(const LoaderBandSetup& setup, LoaderRowReader& reader, ColorTransformer& transformer,
              LoaderPixelSink& sink);

 private:
  // The geometry of one decode.
  struct Plan {
    int32_t left = 0;       // first column of the region
    int32_t cropWidth = 0;  // columns of the region
    int32_t sourceWidth = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t bandRows = 0;
    int32_t bytesPerSample = 1;
    size_t pixelBytes = 0;
    size_t sourceRowBytes = 0;
    size_t outputRowBytes = 0;
    double factor = 1;
    bool resample = false;
    bool hasAlpha = false;
    // The sink's kept rows and columns when the decoder leaves the others
    // out; null: every pixel goes to the sink.
    const LoaderSampling* keep = nullptr;
  };

  // Source rows n of the next band and the output rows t it makes (t <= 0:
  // no more).
  static int32_t NextBand(const Plan& plan, int32_t rows, int64_t consumed, int64_t produced,
                          int32_t& n);
  // Reads and processes the bands one after the other on this thread.
  bool DecodeInTurn(const Plan& plan, int32_t rows, LoaderRowReader& reader,
                    ColorTransformer& transformer, LoaderPixelSink& sink, int64_t& produced);
  // Reads on this thread while a second thread processes; started is false
  // (and nothing read) when that thread cannot be started.
  bool DecodeOverlapped(const Plan& plan, int32_t rows, LoaderRowReader& reader,
                        ColorTransformer& transformer, LoaderPixelSink& sink, int64_t& produced,
                        bool& started);
  // Crops, flattens, resamples, converts and stores one band of n source
  // rows, the first of them source row `first` of the region, making t
  // output rows.
  bool ProcessBand(const Plan& plan, uint8_t* band, int64_t first, int32_t n, int32_t t,
                   ColorTransformer& transformer, LoaderPixelSink& sink);
  // ProcessBand for a sink that keeps some rows and columns: only their
  // pixels are flattened, converted and stored.
  bool ProcessKept(const Plan& plan, const uint8_t* band, int64_t first, int32_t n,
                   ColorTransformer& transformer, LoaderPixelSink& sink);

  std::vector<std::vector<uint8_t>> bands_;
  std::vector<uint8_t> resampled_;
  std::vector<uint8_t> gathered_;  // a band's kept pixels, for conversions that need them packed
  std::vector<uint8_t> lastRow_;
  LoaderBandResampler resampler_;
};

// A raw image file for DecodeToRawFile, opened (created or truncated) at
// path; null when it cannot be created.
std::unique_ptr<CI::CVTanuFileOut> OpenLoaderRawFile(const std::string& path);
