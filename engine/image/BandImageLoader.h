// Common decode entries of the loaders that decode a band of rows at a time
// (JPEG, TIFF): size the output once, then let the format's Decode fill a
// memory buffer or stream into a raw file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/image/IImageLoader.h"
#include "engine/image/LoaderBandDecoder.h"

class BandImageLoader : public IImageLoader {
 public:
  bool DecodeToMemory(std::unique_ptr<CI::CImageData>& pixels) override;
  bool DecodeToRawFile(const std::string& path) override;
  // Streams the output rows, top first, into a sink of the caller's (the
  // rows DecodeToRawFile writes, laid out as the sink likes).
  bool DecodeToSink(LoaderPixelSink& sink);

 protected:
  // Makes the open file ready for a decode (its header read); false when it cannot be.
  virtual bool PrepareDecode() = 0;
  // Bytes of one output pixel (4 channels of 8 or 16 bits).
  virtual int32_t OutputBytesPerPixel() const = 0;
  // Decodes the whole (region of the) image, reduced by factor, into sink.
  virtual bool Decode(LoaderPixelSink& sink, int32_t outWidth, int32_t outHeight,
                      double factor) = 0;

 private:
  // The output size and reduction factor; false when nothing can be decoded.
  bool PlanDecode(int32_t& outWidth, int32_t& outHeight, double& factor);
};
