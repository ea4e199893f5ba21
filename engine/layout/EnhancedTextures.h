// Strip preparation of the enhanced colour types (4 and 5) for printing:
// the enhancement engine is driven strip by strip in three passes over
// the photograph (analysis, correction, filter), each strip living in its
// cache file between the passes, so the photograph is never held whole.
// Strips are read through the strip pipeline without colour matching: the
// enhancement delivers the print working space itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/color/ColorSettings.h"
#include "engine/enhance/QENTransformer.h"
#include "engine/layout/Geometry.h"

class LayoutInfo;
class StripPipeline;

class EnhancedTextures {
 public:
  // image: the photograph whose strips are prepared (its decoded size and
  // image profile); colorType one of the enhanced ones. Both outlive the
  // object.
  EnhancedTextures(StripPipeline& pipeline, const LayoutInfo& image, PageColorType colorType);

  // Prepares the strips that hold rows [cropTop, cropBottom) of the
  // photograph. False on the first failure or once cancelled.
  bool Prepare(std::vector<CVPI::TextureBox>& strips, int32_t cropTop, int32_t cropBottom);

 private:
  bool Configure();
  // Pass 1: each strip read (turned, not matched), cached and analysed.
  bool Analyse();
  // Pass 2: the correction, strip by strip.
  bool Correct();
  // Pass 3: the filter, with the two rows of the strips around each one.
  bool Filter();
  // The first two rows of the strip after chosen_[i] (none for the last).
  bool RowsBelow(size_t i, std::vector<uint8_t>& below) const;
  // Page stage 1 of the three passes; false once cancelled.
  bool Progress(int pass, size_t i) const;
  // Rows of a strip that hold photograph rows.
  int32_t UsedRows(const CVPI::TextureBox& strip) const;
  bool LoadCached(CVPI::TextureBox& strip) const;
  bool Store(const CVPI::TextureBox& strip, const uint8_t* bytes, uint64_t length) const;

  StripPipeline& pipeline_;
  const LayoutInfo& image_;
  PageColorType colorType_;
  QENTransformer qen_;
  std::vector<CVPI::TextureBox*> chosen_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int rowBytes_ = 0;
};
