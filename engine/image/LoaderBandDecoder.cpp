#include "engine/image/LoaderBandDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "engine/color/ColorTransformer.h"
#include "engine/color/RowBands.h"
#include "engine/image/BandHandOff.h"
#include "engine/image/CImageData.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/DecodedRowObserver.h"

namespace {

constexpr int32_t kRowsPerBand = 100;

// Which source pixel the i-th packed pixel is: the i-th of a run, or the
// pixel of the i-th listed column of a row.
struct Consecutive {
  size_t operator()(size_t i) const { return i; }
};
struct Listed {
  const int32_t* columns;
  size_t operator()(size_t i) const { return static_cast<size_t>(columns[i]); }
};

// The plain repacking a transformer without a colour transform does when
// input and output have the same depth, for the layouts the loaders produce
// most: RGB, RGBA and gray into ARGB or RGBA, alpha at its maximum for
// sources without one. Done here so that each band is packed in one pass on
// the thread that processes it. False for any other combination, which then
// goes through the transformer.
template <typename Sample, typename Source>
bool PackPlain(int in, int out, const uint8_t* sourceBytes, size_t pixels, Source source,
               uint8_t* destinationBytes) {
  constexpr Sample kOpaque = static_cast<Sample>(~Sample{0});
  if (out != PixelType::kARGB && out != PixelType::kRGBA) return false;
  const bool argb = out == PixelType::kARGB;
  // Offsets of R, G, B and A within an output pixel.
  const int r = argb ? 1 : 0;
  const int g = r + 1;
  const int b = r + 2;
  const int a = argb ? 0 : 3;
  // 16-bit samples are copied through memcpy: the buffers need not be aligned.
  const auto load = [sourceBytes](size_t i) {
    Sample v;
    std::memcpy(&v, sourceBytes + i * sizeof(Sample), sizeof(Sample));
    return v;
  };
  const auto store = [destinationBytes](size_t i, Sample v) {
    std::memcpy(destinationBytes + i * sizeof(Sample), &v, sizeof(Sample));
  };
  switch (in) {
    case PixelType::kRGB:
      for (size_t i = 0, d = 0; i < pixels; ++i, d += 4) {
        const size_t s = source(i) * 3;
        store(d + r, load(s));
        store(d + g, load(s + 1));
        store(d + b, load(s + 2));
        store(d + a, kOpaque);
      }
      return true;
    case PixelType::kRGBA:
      for (size_t i = 0, d = 0; i < pixels; ++i, d += 4) {
        const size_t s = source(i) * 4;
        store(d + r, load(s));
        store(d + g, load(s + 1));
        store(d + b, load(s + 2));
        store(d + a, load(s + 3));
      }
      return true;
    case PixelType::kGray:
      for (size_t i = 0, d = 0; i < pixels; ++i, d += 4) {
        const Sample v = load(source(i));
        store(d + r, v);
        store(d + g, v);
        store(d + b, v);
        store(d + a, kOpaque);
      }
      return true;
    default: return false;
  }
}

// Whether PackPlain can stand in for the transformer.
bool PacksPlain(const ColorTransformer& transformer) {
  if (transformer.HasTransform() || transformer.InputDepth() != transformer.OutputDepth()) {
    return false;
  }
  if (transformer.OutputType() != PixelType::kARGB &&
      transformer.OutputType() != PixelType::kRGBA) {
    return false;
  }
  const int in = transformer.InputType();
  const bool layout = in == PixelType::kRGB || in == PixelType::kRGBA || in == PixelType::kGray;
  return layout && (transformer.InputDepth() == 8 || transformer.InputDepth() == 16);
}

template <typename Source = Consecutive>
bool PackPlain(const ColorTransformer& transformer, const uint8_t* source, size_t pixels,
               uint8_t* destination, Source which = {}) {
  if (!PacksPlain(transformer)) return false;
  const int in = transformer.InputType();
  const int out = transformer.OutputType();
  if (transformer.InputDepth() == 8) {
    return PackPlain<uint8_t>(in, out, source, pixels, which, destination);
  }
  return PackPlain<uint16_t>(in, out, source, pixels, which, destination);
}

// Positions ascending, no repeats, inside [0, size).
bool Ascending(const std::vector<int32_t>& positions, int32_t size) {
  if (positions.empty() || positions.front() < 0 || positions.back() >= size) return false;
  return std::adjacent_find(positions.begin(), positions.end(),
                            [](int32_t a, int32_t b) { return a >= b; }) == positions.end();
}

// Composites straight-alpha RGBA rows over white in place and leaves alpha at
// its maximum: every raw file the engine writes is opaque.
void FlattenOverWhite(uint8_t* pixels, size_t count, int32_t bytesPerSample) {
  if (bytesPerSample == 2) {
    auto* p = reinterpret_cast<uint16_t*>(pixels);
    for (size_t i = 0; i < count; ++i, p += 4) {
      const uint32_t a = p[3];
      if (a == 65535) continue;
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<uint16_t>((p[c] * a + 65535u * (65535u - a) + 32767u) / 65535u);
      }
      p[3] = 65535;
    }
    return;
  }
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    const uint32_t a = pixels[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      pixels[c] = static_cast<uint8_t>((pixels[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
    pixels[3] = 255;
  }
}

}  // namespace

uint8_t* LoaderMemorySink::Reserve(size_t bytes) {
  if (buffer_.Data() == nullptr || bytes > buffer_.Length() - position_) return nullptr;
  return buffer_.Data() + position_;
}

bool LoaderMemorySink::Commit(size_t bytes) {
  if (bytes > buffer_.Length() - position_) return false;
  if (observer_ != nullptr && rowBytes_ != 0 && position_ % rowBytes_ == 0 &&
      bytes % rowBytes_ == 0) {
    observer_->Rows(buffer_.Data() + position_, static_cast<int32_t>(position_ / rowBytes_),
                    static_cast<int32_t>(bytes / rowBytes_));
  }
  position_ += bytes;
  return true;
}

void LoaderMemorySink::ZeroRemainder() {
  if (buffer_.Data() == nullptr || position_ >= buffer_.Length()) return;
  std::memset(buffer_.Data() + position_, 0, buffer_.Length() - position_);
}

uint8_t* LoaderFileSink::Reserve(size_t bytes) {
  if (buffer_.size() < bytes) buffer_.resize(bytes);
  return buffer_.data();
}

bool LoaderFileSink::Commit(size_t bytes) {
  if (bytes > buffer_.size() || bytes > UINT32_MAX) return false;
  return file_.Write(buffer_.data(), static_cast<uint32_t>(bytes));
}

int32_t LoaderBandDecoder::BandRows(double factor) {
  if (std::floor(kRowsPerBand / factor) == 0) return static_cast<int32_t>(std::ceil(factor));
  return kRowsPerBand;
}

int32_t LoaderBandDecoder::BandOutputRows(double factor, int64_t consumed, int32_t n,
                                          int64_t produced) {
  const double total = std::floor(static_cast<double>(consumed + n) / factor);
  return static_cast<int32_t>(total - static_cast<double>(produced));
}

bool LoaderBandDecoder::Decode(const LoaderBandSetup& setup, LoaderRowReader& reader,
                               ColorTransformer& transformer, LoaderPixelSink& sink) {
  if (setup.sourceWidth <= 0 || setup.sourceRows <= 0 || setup.channels <= 0 ||
      setup.outputWidth <= 0 || setup.outputHeight <= 0 || !(setup.factor >= 1)) {
    return false;
  }
  Plan plan;
  int32_t top = 0;
  int32_t bottom = setup.sourceRows;
  plan.left = 0;
  int32_t right = setup.sourceWidth;
  if (setup.region) {
    plan.left = std::clamp(setup.region->left, 0, setup.sourceWidth);
    right = std::clamp(setup.region->right, plan.left, setup.sourceWidth);
    top = std::clamp(setup.region->top, 0, setup.sourceRows);
    bottom = std::clamp(setup.region->bottom, top, setup.sourceRows);
  }
  plan.cropWidth = right - plan.left;
  const int32_t rows = bottom - top;
  if (plan.cropWidth <= 0 || rows <= 0) return false;

  plan.factor = setup.factor;
  plan.resample = plan.factor > 1;
  // Without reduction every band passes through at its own size.
  if (!plan.resample && plan.cropWidth != setup.outputWidth) return false;

  plan.sourceWidth = setup.sourceWidth;
  plan.outputWidth = setup.outputWidth;
  plan.outputHeight = setup.outputHeight;
  plan.bytesPerSample = setup.bytesPerSample;
  plan.pixelBytes = static_cast<size_t>(setup.channels) * setup.bytesPerSample;
  plan.sourceRowBytes = static_cast<size_t>(setup.sourceWidth) * plan.pixelBytes;
  plan.outputRowBytes = static_cast<size_t>(setup.outputWidth) * setup.outputBytesPerPixel;
  plan.bandRows = BandRows(plan.factor);
  plan.hasAlpha = setup.channels == 4 && transformer.InputType() == PixelType::kRGBA;
  // A sink that keeps only some rows and columns is given only those when
  // no output pixel depends on its neighbours or its place: no reduction,
  // no crop, no dither.
  const bool dithers = transformer.InputDepth() == 16 && transformer.OutputDepth() == 8;
  if (!plan.resample && !setup.region && rows == setup.outputHeight && !dithers) {
    plan.keep = sink.KeepOnly();
    if (plan.keep != nullptr) {
      if (!Ascending(plan.keep->columns, setup.outputWidth) ||
          !Ascending(plan.keep->rows, setup.outputHeight)) {
        return false;
      }
      plan.outputRowBytes =
          plan.keep->columns.size() * static_cast<size_t>(setup.outputBytesPerPixel);
    }
  }

  const size_t bandBytes = plan.sourceRowBytes * static_cast<size_t>(plan.bandRows);
  // A second band buffer only when there is more than one band to overlap.
  const bool pipelined = rows > plan.bandRows;
  bands_.resize(pipelined ? 2 : 1);
  for (std::vector<uint8_t>& band : bands_) band.resize(bandBytes);
  if (plan.resample) {
    if (!resampler_.Prepare(plan.cropWidth, setup.outputWidth, setup.channels,
                            setup.bytesPerSample)) {
      return false;
    }
    resampled_.resize(static_cast<size_t>(setup.outputWidth) * plan.pixelBytes * plan.bandRows);
  }
  lastRow_.clear();

  // Rows above the region are read and dropped.
  for (int32_t skipped = 0; skipped < top;) {
    const int32_t n = std::min(plan.bandRows, top - skipped);
    if (!reader.ReadRows(bands_[0].data(), n)) return false;
    skipped += n;
  }

  int64_t produced = 0;
  bool overlapped = false;
  bool decoded =
      pipelined && DecodeOverlapped(plan, rows, reader, transformer, sink, produced, overlapped);
  // Without a thread to spare the bands are read and processed in turn.
  if (!overlapped) decoded = DecodeInTurn(plan, rows, reader, transformer, sink, produced);
  if (!decoded) return false;

  // When the reduced height rounded up, the bands stop a row short: repeat
  // the last row produced instead of leaving it empty.
  while (produced > 0 && produced < setup.outputHeight && lastRow_.size() == plan.outputRowBytes) {
    uint8_t* destination = sink.Reserve(plan.outputRowBytes);
    if (destination == nullptr) return false;
    std::memcpy(destination, lastRow_.data(), plan.outputRowBytes);
    if (!sink.Commit(plan.outputRowBytes)) return false;
    ++produced;
  }
  return true;
}

int32_t LoaderBandDecoder::NextBand(const Plan& plan, int32_t rows, int64_t consumed,
                                    int64_t produced, int32_t& n) {
  n = static_cast<int32_t>(std::min<int64_t>(plan.bandRows, rows - consumed));
  const int32_t t = BandOutputRows(plan.factor, consumed, n, produced);
  // The rounding of the output size can make the bands produce one row
  // fewer than the buffer holds, never more.
  return static_cast<int32_t>(std::min<int64_t>(t, plan.outputHeight - produced));
}

bool LoaderBandDecoder::DecodeInTurn(const Plan& plan, int32_t rows, LoaderRowReader& reader,
                                     ColorTransformer& transformer, LoaderPixelSink& sink,
                                     int64_t& produced) {
  int64_t consumed = 0;
  while (consumed < rows) {
    int32_t n = 0;
    const int32_t t = NextBand(plan, rows, consumed, produced, n);
    if (t <= 0) break;
    if (!reader.ReadRows(bands_[0].data(), n)) return false;
    if (!ProcessBand(plan, bands_[0].data(), consumed, n, t, transformer, sink)) return false;
    consumed += n;
    produced += t;
  }
  return true;
}

bool LoaderBandDecoder::DecodeOverlapped(const Plan& plan, int32_t rows, LoaderRowReader& reader,
                                         ColorTransformer& transformer, LoaderPixelSink& sink,
                                         int64_t& produced, bool& started) {
  BandHandOff handOff(static_cast<int>(bands_.size()));
  // The processing thread resamples, converts and stores each band while
  // this thread reads the next one from the file's decoder. Its colour
  // conversions keep to it: the two threads already fill the processor.
  const auto process = [&] {
    ScopedSerialBands serial;
    BandHandOff::Band band;
    int64_t first = 0;  // the bands come in order
    try {
      while (handOff.Pop(band)) {
        if (!ProcessBand(plan, bands_[static_cast<size_t>(band.slot)].data(), first,
                         band.sourceRows, band.outputRows, transformer, sink)) {
          handOff.Fail();
          return;
        }
        first += band.sourceRows;
        handOff.Release(band.slot);
      }
    } catch (const std::exception&) {
      // Out of memory on this thread fails the decode, as on the caller's.
      handOff.Fail();
    }
  };
  std::thread processor;
  try {
    processor = std::thread(process);
  } catch (const std::system_error&) {
    started = false;
    return false;
  }
  started = true;
  bool read = true;
  int64_t consumed = 0;
  while (consumed < rows) {
    int32_t n = 0;
    const int32_t t = NextBand(plan, rows, consumed, produced, n);
    if (t <= 0) break;
    const int slot = handOff.AcquireFree();
    if (slot < 0) break;  // processing failed
    if (!reader.ReadRows(bands_[static_cast<size_t>(slot)].data(), n)) {
      read = false;
      break;
    }
    handOff.Push(BandHandOff::Band{slot, n, t});
    consumed += n;
    produced += t;
  }
  handOff.Close();
  processor.join();
  return read && !handOff.Failed();
}

bool LoaderBandDecoder::ProcessBand(const Plan& plan, uint8_t* band, int64_t first, int32_t n,
                                    int32_t t, ColorTransformer& transformer,
                                    LoaderPixelSink& sink) {
  if (plan.keep != nullptr) return ProcessKept(plan, band, first, n, transformer, sink);
  const size_t cropRowBytes = static_cast<size_t>(plan.cropWidth) * plan.pixelBytes;
  if (plan.left != 0 || plan.cropWidth != plan.sourceWidth) {
    for (int32_t r = 0; r < n; ++r) {
      std::memmove(band + r * cropRowBytes,
                   band + r * plan.sourceRowBytes + plan.left * plan.pixelBytes, cropRowBytes);
    }
  }
  if (plan.hasAlpha) {
    FlattenOverWhite(band, static_cast<size_t>(plan.cropWidth) * n, plan.bytesPerSample);
  }
  const uint8_t* pixels = band;
  if (plan.resample) {
    if (!resampler_.Resample(band, n, resampled_.data(), t)) return false;
    pixels = resampled_.data();
  }

  const size_t outBytes = plan.outputRowBytes * t;
  uint8_t* destination = sink.Reserve(outBytes);
  if (destination == nullptr) return false;
  const size_t inBytes = static_cast<size_t>(plan.outputWidth) * plan.pixelBytes * t;
  if (!PackPlain(transformer, pixels, static_cast<size_t>(plan.outputWidth) * t, destination) &&
      !transformer.Transform(pixels, inBytes, plan.outputWidth, t, destination)) {
    return false;
  }
  // The last row is kept: the rounding of the output size can leave the
  // bottom row to be filled after the last band.
  lastRow_.assign(destination + outBytes - plan.outputRowBytes, destination + outBytes);
  return sink.Commit(outBytes);
}

bool LoaderBandDecoder::ProcessKept(const Plan& plan, const uint8_t* band, int64_t first, int32_t n,
                                    ColorTransformer& transformer, LoaderPixelSink& sink) {
  const std::vector<int32_t>& rows = plan.keep->rows;
  const std::vector<int32_t>& columns = plan.keep->columns;
  const auto from = std::lower_bound(rows.begin(), rows.end(), first);
  const auto to = std::lower_bound(from, rows.end(), first + n);
  const size_t kept = static_cast<size_t>(to - from);
  if (kept == 0) return true;
  const size_t outBytes = plan.outputRowBytes * kept;
  uint8_t* destination = sink.Reserve(outBytes);
  if (destination == nullptr) return false;
  const auto row = [&](size_t k) {
    return band +
           static_cast<size_t>(from[static_cast<ptrdiff_t>(k)] - first) * plan.sourceRowBytes;
  };
  if (!plan.hasAlpha && PacksPlain(transformer)) {
    // Picked and packed in one pass, row by row.
    for (size_t k = 0; k < kept; ++k) {
      PackPlain(transformer, row(k), columns.size(), destination + k * plan.outputRowBytes,
                Listed{columns.data()});
    }
    return sink.Commit(outBytes);
  }
  // Otherwise the kept pixels are gathered first and converted together.
  gathered_.resize(columns.size() * plan.pixelBytes * kept);
  uint8_t* out = gathered_.data();
  for (size_t k = 0; k < kept; ++k) {
    const uint8_t* source = row(k);
    for (const int32_t c : columns) {
      std::memcpy(out, source + static_cast<size_t>(c) * plan.pixelBytes, plan.pixelBytes);
      out += plan.pixelBytes;
    }
  }
  const size_t pixels = columns.size() * kept;
  if (plan.hasAlpha) FlattenOverWhite(gathered_.data(), pixels, plan.bytesPerSample);
  if (!PackPlain(transformer, gathered_.data(), pixels, destination) &&
      !transformer.Transform(gathered_.data(), gathered_.size(), static_cast<int>(columns.size()),
                             static_cast<int>(kept), destination)) {
    return false;
  }
  return sink.Commit(outBytes);
}

std::unique_ptr<CI::CVTanuFileOut> OpenLoaderRawFile(const std::string& path) {
  auto file = std::make_unique<CI::CVTanuFileOut>();
  if (!file->Open(path)) return nullptr;
  return file;
}
