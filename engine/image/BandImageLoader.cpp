/*
 * Shares one planning step among the three decode entries. PrepareDecode and ComputeScale fix the
 * output size and the reduction factor, then the format's Decode writes rows into a memory buffer,
 * a raw file or the caller's sink.
 */
#include "engine/image/BandImageLoader.h"

#include "engine/image/CImageData.h"
#include "engine/image/CVTanuFile.h"

bool BandImageLoader::PlanDecode(int32_t& outWidth, int32_t& outHeight, double& factor) {
  if (!PrepareDecode()) return false;
  outWidth = 0;
  outHeight = 0;
  factor = ComputeScale(outWidth, outHeight);
  // A zero factor or a size that is not positive means nothing is decoded.
  return factor != 0 && outWidth > 0 && outHeight > 0;
}

bool BandImageLoader::DecodeToMemory(std::unique_ptr<CI::CImageData>& pixels) {
  int32_t outWidth, outHeight;
  double factor;
  if (!PlanDecode(outWidth, outHeight, factor)) return false;
  // Computed in 64 bits because CImageData lengths are 32-bit: 30000 × 30000 × 4 bytes (3.6e9)
  // fits, while 8 bytes per pixel (7.2e9) is refused.
  const uint64_t bytes = static_cast<uint64_t>(outWidth) * static_cast<uint64_t>(outHeight) *
                         static_cast<uint64_t>(OutputBytesPerPixel());
  if (bytes > UINT32_MAX) return false;
  auto buffer = std::make_unique<CI::CImageData>(static_cast<uint32_t>(bytes));
  // A failed allocation leaves Data() null.
  if (buffer->Data() == nullptr) return false;
  LoaderMemorySink sink(*buffer, RowObserver(),
                        static_cast<size_t>(outWidth) * static_cast<size_t>(OutputBytesPerPixel()));
  if (!Decode(sink, outWidth, outHeight, factor)) return false;
  sink.ZeroRemainder();
  pixels = std::move(buffer);
  return true;
}

bool BandImageLoader::DecodeToRawFile(const std::string& path) {
  int32_t outWidth, outHeight;
  double factor;
  if (!PlanDecode(outWidth, outHeight, factor)) return false;
  std::unique_ptr<CI::CVTanuFileOut> file = OpenLoaderRawFile(path);
  if (!file) return false;
  LoaderFileSink sink(*file);
  const bool decoded = Decode(sink, outWidth, outHeight, factor);
  // The file is closed even after a failed decode, and both the decode and the close must succeed.
  const bool closed = file->Close();
  return decoded && closed;
}

bool BandImageLoader::DecodeToSink(LoaderPixelSink& sink) {
  int32_t outWidth, outHeight;
  double factor;
  return PlanDecode(outWidth, outHeight, factor) && Decode(sink, outWidth, outHeight, factor);
}
