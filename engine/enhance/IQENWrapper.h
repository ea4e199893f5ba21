// The enhancement engine's stage interface. The virtual operations are the
// stages of the pipeline, kept in this order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qen {
using Primaries = std::array<int32_t, 9>;
}

class IQENWrapper {
 public:
  virtual ~IQENWrapper() = default;
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  // SetGeometry, then preset A (mode 1) or B (mode 2); 0 or a negative code.
  virtual int32_t Setup(int mode, int width, int height, int rowBytes, int bits, int inputType,
                        int outputType, const qen::Primaries& sourcePrimaries) = 0;
  // BeginAnalysis, FeedRows of all rows, EndAnalysis, ReleaseAnalysis.
  virtual bool Analyze(const uint8_t* pixels, int rows, int rowBytes) = 0;
  virtual bool BuildTables() = 0;
  virtual bool ApplyRows(const uint8_t* src, uint8_t* dst, int rows, int srcRowBytes,
                         int dstRowBytes) = 0;
  virtual void ResetFilter() = 0;
  // above and below: two rows each, or null at the image's edges.
  virtual bool FilterRows(const uint8_t* src, uint8_t* dst, int rows, int rowBytes,
                          const uint8_t* above, const uint8_t* below) = 0;
  virtual void ReleaseTables() = 0;
  virtual bool ComputeCorrection() = 0;
  virtual bool LoadResource(const std::string& path) = 0;
  virtual bool BeginAnalysis() = 0;
  virtual bool FeedRows(const uint8_t* rows, int count, int rowBytes) = 0;
  virtual bool EndAnalysis() = 0;
  virtual bool FinishStatistics() = 0;
  virtual bool ReleaseAnalysis() = 0;
  virtual bool SetGeometry(int width, int height, int rowBytes, int bits, int inputType,
                           int outputType, const qen::Primaries& sourcePrimaries) = 0;
  virtual int32_t PresetA() = 0;
  virtual int32_t PresetB() = 0;
};
