// The statistics of the analysis image, one function per statistic. Each
// reads the analysis pixels (8-bit RGB with their luma and Lab values) and
// returns or fills only its own members of Statistics; Analysis::Finish
// calls them in turn. None of them allocates or fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/enhance/QENColorSpace.h"
#include "engine/enhance/QENStatistics.h"

namespace qen {

// The analysis image, row by row without padding.
struct AnalysisPixels {
  const uint8_t* rgb = nullptr;   // width x height x 3
  const uint8_t* luma = nullptr;  // width x height, Luma() of each pixel
  const uint8_t* lab = nullptr;   // width x height x 3: L, a + 128, b + 128
  int width = 0;
  int height = 0;
  size_t Count() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// Hue window (degrees, inclusive) of each colour region (warm, green, blue)
// and the Lab chroma a pixel needs to belong to one.
struct RegionBounds {
  std::array<std::array<double, 2>, 3> hue{};
  double chroma = 0.0;
};

// Hue (degrees, 0..360) and chroma of an encoded Lab pixel.
double LabHue(const uint8_t lab[3]);
double LabChroma(const uint8_t lab[3]);

// Histograms of luma, red, green and blue, with their minima and maxima.
void ComputeHistograms(const AnalysisPixels& px, Statistics& stats);

// Mean HSV saturation x 255 of the lit pixels (maximum at least 32); 0 when
// no pixel is lit.
uint8_t ComputeVividness(const AnalysisPixels& px);

// Hue histogram of the coloured lit pixels (saturation at least 51) in the
// reference RGB space, kFeatureBins bins centred on multiples of 14.4
// degrees; each pixel votes 2 into its bin and 1 into each neighbour.
std::array<uint64_t, kFeatureBins> HueHistogram(const AnalysisPixels& px,
                                                const PixelConverter& toReference);

// Mean colour (luma, red, green, blue) of the darkest (darkEnd) or lightest
// perMille of the pixels, cut at the luma level where the histogram reaches
// that share; every pixel at the cut level counts.
std::array<uint8_t, 4> ExtremeColour(const AnalysisPixels& px,
                                     const std::array<uint32_t, 256>& lumaHistogram, bool darkEnd,
                                     int perMille);

// Reference neutral colour: the mean of the mid-tone pixels (luma within
// midLow..midHigh) whose Lab chroma is at most maxChroma. When fewer than 5 %
// qualify the picture's colour is its subject, not a cast, and the result is
// the gray of the mean colour's luma.
std::array<uint8_t, 3> NeutralColour(const AnalysisPixels& px, int midLow, int midHigh,
                                     double maxChroma);

// Mean and standard deviation of luma in each block of the kGridSize x
// kGridSize grid (the last row and column of blocks take the remainder).
void ComputeBlockGrid(const AnalysisPixels& px, Statistics& stats);

// Share in percent of the pixels in each colour region (a pixel may fall in
// more than one window); returns how many regions reach minPercent.
int ComputeRegionShares(const AnalysisPixels& px, const RegionBounds& bounds, int minPercent,
                        Statistics& stats);

// The classifier's three distributions: luma histogram and hue histogram
// (each in kFeatureBins bins, 4 x share in 1/255) and the vertical profile of
// mean luma in kFeatureBins horizontal bands. Needs the luma histogram.
void ComputeDistributions(const AnalysisPixels& px,
                          const std::array<uint64_t, kFeatureBins>& hueBins, Statistics& stats);

}  // namespace qen
