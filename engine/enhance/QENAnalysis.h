// The reduced analysis image (at most 320 x 240, 8-bit RGB) built from the
// source rows, and the statistics computed over it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/enhance/QENColorSpace.h"
#include "engine/enhance/QENStatistics.h"
#include "engine/enhance/QENTypes.h"

namespace qen {

struct AnalysisLayout {
  int width = 0;  // analysis image
  int height = 0;
  int cropLeft = 0;
  int cropTop = 0;
  int cropWidth = 0;
  int cropHeight = 0;
};

// Analysis size and centred crop for a source size; false when a side is
// below 240.
bool ComputeAnalysisLayout(int sourceWidth, int sourceHeight, AnalysisLayout& layout);

class Analysis {
 public:
  // Allocates the analysis image for the geometry; 0 or a negative code.
  int32_t Begin(const Geometry& geometry, const RgbDescriptor& source);
  // Adds the next rows of the source (full rows in the input format).
  bool Feed(const uint8_t* rows, int count, int rowBytes);
  // Computes the statistics over the analysis image.
  bool Finish(Statistics& stats) const;

  const AnalysisLayout& Layout() const { return layout_; }
  const std::vector<uint8_t>& Image() const { return image_; }

 private:
  int AnalysisRow(int64_t sourceRow) const;
  int AnalysisColumn(int64_t sourceColumn) const;

  Geometry geometry_;
  AnalysisLayout layout_;
  std::vector<uint8_t> image_;       // width x height x 3
  std::vector<int> columnOf_;        // crop column -> analysis column
  std::vector<uint32_t> columnSum_;  // per analysis column x 3
  std::vector<uint32_t> columnCount_;
  int rowsFed_ = 0;
  PixelConverter toReference_;  // source RGB -> encoding 0
  PixelConverter toLab_;        // source RGB -> encoding 3
  // Lab hue windows of the warm, green and blue regions (degrees) and the
  // chroma bound of near-neutral pixels, from the reference colours.
  std::array<std::array<double, 2>, 3> regionHue_{};
  double neutralChroma_ = 30.0;
  double regionChroma_ = 12.0;
};

}  // namespace qen
