// The enhancement engine: image description, colour-space records, the
// preset's parameter record, analysis, correction, tables and filter.
#pragma once

#include <memory>
#include <vector>

#include "engine/enhance/IQENWrapper.h"
#include "engine/enhance/QENAnalysis.h"
#include "engine/enhance/QENFilter.h"
#include "engine/enhance/QENPixelPipeline.h"
#include "engine/enhance/QENStatistics.h"
#include "engine/enhance/QENTypes.h"

// Keeps its progress in flags: analysed_ after EndAnalysis, corrected_ after ComputeCorrection and
// tables_ after BuildTables; each later stage checks the flag of the stage before it.
class QENWrapper : public IQENWrapper {
 public:
  QENWrapper();
  ~QENWrapper() override;

  int32_t Setup(int mode, int width, int height, int rowBytes, int bits, int inputType,
                int outputType, const qen::Primaries& sourcePrimaries) override;
  bool Analyze(const uint8_t* pixels, int rows, int rowBytes) override;
  bool BuildTables() override;
  bool ApplyRows(const uint8_t* src, uint8_t* dst, int rows, int srcRowBytes,
                 int dstRowBytes) override;
  void ResetFilter() override;
  bool FilterRows(const uint8_t* src, uint8_t* dst, int rows, int rowBytes, const uint8_t* above,
                  const uint8_t* below) override;
  void ReleaseTables() override;
  bool ComputeCorrection() override;
  bool LoadResource(const std::string& path) override;
  bool BeginAnalysis() override;
  bool FeedRows(const uint8_t* rows, int count, int rowBytes) override;
  bool EndAnalysis() override;
  bool FinishStatistics() override;
  bool ReleaseAnalysis() override;
  bool SetGeometry(int width, int height, int rowBytes, int bits, int inputType, int outputType,
                   const qen::Primaries& sourcePrimaries) override;
  int32_t PresetA() override;
  int32_t PresetB() override;

  // Inspection for callers that report what the engine decided.
  const qen::Geometry& GetGeometry() const { return geometry_; }
  const qen::CorrectionParams& Params() const { return params_; }
  const qen::ColorSpaceRecord& TargetRecord() const { return target_; }
  const qen::Statistics& Stats() const { return stats_; }
  const qen::CorrectionAmounts& Amounts() const { return amounts_; }
  int CurveFlags() const { return pipeline_.CurveFlags(); }
  bool ResourceLoaded() const { return resourceLoaded_; }
  // Output depth when it differs from the input depth given to SetGeometry.
  bool SetOutputBits(int bits);

 private:
  static int FormatCode(int pixelType);

  qen::Geometry geometry_;
  qen::ColorSpaceRecord source_;
  qen::ColorSpaceRecord target_;
  qen::CorrectionParams params_;
  // Fixed defaults of the further record: 255, 5, then eight level values.
  std::array<int32_t, 10> defaults_{};
  // ComputeCorrection hands this to ParseResource; SetGeometry sets it to 255.
  uint32_t blockSelector_ = 0;
  int inBits_ = 8;
  // Depth of the output rows for the pipeline and the filter; SetGeometry sets it to the input
  // depth, and SetOutputBits may change it.
  int outBits_ = 8;

  // Exists only from a successful BeginAnalysis until ReleaseAnalysis; FeedRows and
  // FinishStatistics fail without it.
  std::unique_ptr<qen::Analysis> analysis_;
  // Written by FinishStatistics and completed by EndAnalysis; it outlives analysis_ and feeds
  // ComputeCorrection.
  qen::Statistics stats_;
  bool analysed_ = false;
  qen::CorrectionAmounts amounts_;
  bool corrected_ = false;
  qen::PixelPipeline pipeline_;
  // Configured in BuildTables with the output format and depth; ResetFilter and ReleaseTables
  // reset it.
  qen::FiveRowFilter filter_;
  // True only while both pipeline_ and filter_ are built.
  bool tables_ = false;

  std::vector<uint8_t> resource_;
  // Stays true once a load has succeeded; a later call with an empty path does not clear it.
  bool resourceLoaded_ = false;
};
