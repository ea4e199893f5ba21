// The correction tables and the per-row application: an ordered list of
// row stages (tone curves, vividness, conversion from the source space to
// the working space) run through a row buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/enhance/QENColorSpace.h"
#include "engine/enhance/QENTypes.h"

namespace qen {

struct PipelineSetup {
  int width = 0;
  int inFormat = 0;
  int outFormat = 0;
  int inBits = 8;
  int outBits = 8;
  RgbDescriptor source;
  RgbDescriptor target;
  int balanceGain = 3;
  int castGain = 2;
};

class PixelPipeline {
 public:
  // Builds the tables; 0 or a negative code.
  int32_t Build(const PipelineSetup& setup, const CorrectionAmounts& amounts);
  bool Ready() const { return ready_; }
  void Release();
  // Curve group flags of the built tables (2, 1, 4, 8).
  int CurveFlags() const { return curveFlags_; }
  int StageCount() const { return static_cast<int>(stages_.size()); }

  // Converts rows; false for missing buffers or short rows.
  bool Apply(const uint8_t* src, uint8_t* dst, int rows, int srcRowBytes, int dstRowBytes);

 private:
  enum class Stage { kToneIn, kVivid, kConvertOut };
  template <typename In>
  void ToneIn(const In* row);
  void Vivid();
  template <typename Out>
  void ConvertOut(const void* srcRow, Out* row);

  PipelineSetup setup_;
  bool ready_ = false;
  int curveFlags_ = 0;
  std::vector<Stage> stages_;
  std::vector<uint16_t> tone_[3];     // input sample -> 12-bit curved value
  std::vector<uint16_t> toLinear_;    // 12-bit source value -> 16-bit linear
  std::vector<uint16_t> fromLinear_;  // 16-bit linear -> output sample
  std::array<int64_t, 9> matrix_{};   // source linear -> target linear, 16.16
  bool identityMatrix_ = false;
  // Vividness: slots (general, warm, green, blue) and region lightness, in amount units.
  std::array<int32_t, 4> vivid_{};
  std::array<int32_t, 3> lightness_{};
  std::vector<uint16_t> buffer_;   // width x 3, 12-bit values
  std::vector<uint16_t> wide_;     // aligned copy of a 16-bit input row
  std::vector<uint16_t> wideOut_;  // 16-bit output row before it is stored
};

}  // namespace qen
