// The gray copy of a decoded photograph, as DecodeImage writes it: the ARGB
// pixels converted from the photograph's profile to sRGB (no conversion
// without a profile), then each pixel made gray, g = (30 R + 59 G + 11 B) /
// 100. Built run of rows by run of rows: as a DecodedRowObserver while the
// decode finishes them, on a thread of its own (the rows stay where the
// decode put them), or from finished pixels.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/color/ColorTransformer.h"
#include "engine/image/DecodedRowObserver.h"
#include "engine/image/PixelOpsScratch.h"

namespace CI {

class GrayCopy : public DecodedRowObserver {
 public:
  GrayCopy() = default;
  GrayCopy(const GrayCopy&) = delete;
  GrayCopy& operator=(const GrayCopy&) = delete;
  // Keeps a working transformer for the next photograph with the same profile.
  ~GrayCopy() override;

  // Ready for width x height ARGB pixels converted from the profile of
  // profileLength bytes (0: no profile, no conversion). False with the
  // reason when the buffer, the sRGB profile or the transform cannot be had.
  bool Prepare(const uint8_t* profile, size_t profileLength, int32_t width, int32_t height,
               std::string& failure);
  // Converts `rows` rows of pixels that are rows firstRow... of the image.
  bool Convert(const uint8_t* pixels, int32_t firstRow, int32_t rows);

  // DecodedRowObserver: Prepare with the decode's profile and start the
  // converting thread (or convert on the caller's when none can be had);
  // Rows hands each run to it. The rows must stay in place until Finish.
  bool Start(const CImageData& profile, int32_t width, int32_t height) override;
  void Rows(const uint8_t* pixels, int32_t firstRow, int32_t rows) override;
  // No more rows will come: waits until those handed over are converted.
  void Finish();

  // Every row converted, top to bottom, without a failure (after Finish).
  bool Complete() const;
  const uint8_t* Pixels() const { return buffer_ ? buffer_->Data() : nullptr; }
  size_t Bytes() const;

 private:
  void Release();

  // A run of rows waiting for the converting thread.
  struct Run {
    const uint8_t* pixels;
    int32_t firstRow;
    int32_t rows;
  };
  void ConvertQueued();

  std::thread converter_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Run> runs_;
  bool closed_ = false;

  std::optional<ScratchBuffer> buffer_;
  std::unique_ptr<ColorTransformer> transformer_;
  std::string cacheKey_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowsDone_ = 0;
  bool failed_ = false;
};

}  // namespace CI
