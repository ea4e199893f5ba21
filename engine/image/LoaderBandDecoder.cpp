#include "engine/image/LoaderBandDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/color/ColorTransformer.h"
#include "engine/image/CImageData.h"
#include "engine/image/CVTanuFile.h"

namespace {

constexpr int32_t kRowsPerBand = 100;

// The plain 8-bit repacking a transformer without a colour transform does,
// for the layouts the loaders produce most: RGB, RGBA and gray into ARGB or
// RGBA with alpha at its maximum for sources without one. Done here so that
// each band is packed in one pass on the calling thread. False for any other
// combination, which then goes through the transformer.
bool PackPlain8(const ColorTransformer& transformer, const uint8_t* source, size_t pixels,
                uint8_t* destination) {
  if (transformer.HasTransform() || transformer.InputDepth() != 8 ||
      transformer.OutputDepth() != 8) {
    return false;
  }
  const int in = transformer.InputType();
  const int out = transformer.OutputType();
  if (out != PixelType::kARGB && out != PixelType::kRGBA) return false;
  const bool argb = out == PixelType::kARGB;
  // Offsets of R, G, B and A within an output pixel.
  const int r = argb ? 1 : 0;
  const int g = r + 1;
  const int b = r + 2;
  const int a = argb ? 0 : 3;
  switch (in) {
    case PixelType::kRGB:
      for (size_t i = 0; i < pixels; ++i, source += 3, destination += 4) {
        destination[r] = source[0];
        destination[g] = source[1];
        destination[b] = source[2];
        destination[a] = 255;
      }
      return true;
    case PixelType::kRGBA:
      for (size_t i = 0; i < pixels; ++i, source += 4, destination += 4) {
        destination[r] = source[0];
        destination[g] = source[1];
        destination[b] = source[2];
        destination[a] = source[3];
      }
      return true;
    case PixelType::kGray:
      for (size_t i = 0; i < pixels; ++i, ++source, destination += 4) {
        destination[r] = destination[g] = destination[b] = source[0];
        destination[a] = 255;
      }
      return true;
    default: return false;
  }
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
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = setup.sourceWidth;
  int32_t bottom = setup.sourceRows;
  if (setup.region) {
    left = std::clamp(setup.region->left, 0, setup.sourceWidth);
    right = std::clamp(setup.region->right, left, setup.sourceWidth);
    top = std::clamp(setup.region->top, 0, setup.sourceRows);
    bottom = std::clamp(setup.region->bottom, top, setup.sourceRows);
  }
  const int32_t cropWidth = right - left;
  const int32_t rows = bottom - top;
  if (cropWidth <= 0 || rows <= 0) return false;

  const double factor = setup.factor;
  const bool resample = factor > 1;
  // Without reduction every band passes through at its own size.
  if (!resample && cropWidth != setup.outputWidth) return false;

  const size_t pixelBytes = static_cast<size_t>(setup.channels) * setup.bytesPerSample;
  const size_t sourceRowBytes = static_cast<size_t>(setup.sourceWidth) * pixelBytes;
  const size_t cropRowBytes = static_cast<size_t>(cropWidth) * pixelBytes;
  const size_t outputRowBytes = static_cast<size_t>(setup.outputWidth) * setup.outputBytesPerPixel;
  const int32_t bandRows = BandRows(factor);
  const bool hasAlpha = setup.channels == 4 && transformer.InputType() == PixelType::kRGBA;

  band_.resize(sourceRowBytes * bandRows);
  if (resample) {
    if (!resampler_.Prepare(cropWidth, setup.outputWidth, setup.channels, setup.bytesPerSample)) {
      return false;
    }
    resampled_.resize(static_cast<size_t>(setup.outputWidth) * pixelBytes * bandRows);
  }

  // Rows above the region are read and dropped.
  for (int32_t skipped = 0; skipped < top;) {
    const int32_t n = std::min(bandRows, top - skipped);
    if (!reader.ReadRows(band_.data(), n)) return false;
    skipped += n;
  }

  int64_t consumed = 0;
  int64_t produced = 0;
  while (consumed < rows) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(bandRows, rows - consumed));
    int32_t t = BandOutputRows(factor, consumed, n, produced);
    // The rounding of the output size can make the bands produce one row
    // fewer than the buffer holds, never more.
    t = static_cast<int32_t>(std::min<int64_t>(t, setup.outputHeight - produced));
    if (t <= 0) break;
    if (!reader.ReadRows(band_.data(), n)) return false;

    if (left != 0 || cropWidth != setup.sourceWidth) {
      for (int32_t r = 0; r < n; ++r) {
        std::memmove(band_.data() + r * cropRowBytes,
                     band_.data() + r * sourceRowBytes + left * pixelBytes, cropRowBytes);
      }
    }
    if (hasAlpha) {
      FlattenOverWhite(band_.data(), static_cast<size_t>(cropWidth) * n, setup.bytesPerSample);
    }
    const uint8_t* pixels = band_.data();
    if (resample) {
      if (!resampler_.Resample(band_.data(), n, resampled_.data(), t)) return false;
      pixels = resampled_.data();
    }

    const size_t outBytes = outputRowBytes * t;
    uint8_t* destination = sink.Reserve(outBytes);
    if (destination == nullptr) return false;
    const size_t inBytes = static_cast<size_t>(setup.outputWidth) * pixelBytes * t;
    if (!PackPlain8(transformer, pixels, static_cast<size_t>(setup.outputWidth) * t, destination) &&
        !transformer.Transform(pixels, inBytes, setup.outputWidth, t, destination)) {
      return false;
    }
    // The last row is kept: the rounding of the output size can leave the
    // bottom row to be filled after the last band.
    lastRow_.assign(destination + outBytes - outputRowBytes, destination + outBytes);
    if (!sink.Commit(outBytes)) return false;

    consumed += n;
    produced += t;
  }
  // When the reduced height rounded up, the bands stop a row short: repeat
  // the last row produced instead of leaving it empty.
  while (produced > 0 && produced < setup.outputHeight && lastRow_.size() == outputRowBytes) {
    uint8_t* destination = sink.Reserve(outputRowBytes);
    if (destination == nullptr) return false;
    std::memcpy(destination, lastRow_.data(), outputRowBytes);
    if (!sink.Commit(outputRowBytes)) return false;
    ++produced;
  }
  return true;
}

std::unique_ptr<CI::CVTanuFileOut> OpenLoaderRawFile(const std::string& path) {
  auto file = std::make_unique<CI::CVTanuFileOut>();
  if (!file->Open(path)) return nullptr;
  return file;
}
