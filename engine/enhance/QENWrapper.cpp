/*
 * Drives one image enhancement through fixed stages, each gated by a flag that the stage before it
 * sets. Setup checks the geometry and loads a preset's parameters and target colour space.
 * Analyze, or BeginAnalysis, FeedRows, EndAnalysis and ReleaseAnalysis, gathers statistics and
 * classifies the scene. ComputeCorrection turns the statistics, the parameters and any loaded
 * resource into correction amounts, and BuildTables builds the pixel pipeline and row filter from
 * them. ApplyRows and FilterRows then process rows until ReleaseTables; a stage whose flag is
 * missing returns false instead of running.
 */
#include "engine/enhance/QENWrapper.h"

#include <algorithm>
#include <new>

#include "engine/enhance/QENClassifier.h"
#include "engine/enhance/QENColorSpace.h"
#include "engine/enhance/QENCorrection.h"
#include "engine/enhance/QENReference.h"
#include "engine/enhance/QENResource.h"
#include "engine/image/CVTanuFile.h"

using namespace qen;

namespace {

// Adobe RGB (1998) colorants adapted to D50, x 10000.
constexpr Primaries kWorkingPrimaries = {6098, 2053, 1492, 3111, 6257, 632, 194, 609, 7448};

}  // namespace

QENWrapper::QENWrapper() = default;
QENWrapper::~QENWrapper() = default;

// Maps a pixel type to the engine's format code; the -1 of the default case makes SetGeometry
// reject the image.
int QENWrapper::FormatCode(int pixelType) {
  switch (pixelType) {
    case kPixelTypeRGBA: return kFormatRgba;
    case kPixelTypeARGB: return kFormatArgb;
    // Blue, green, red, alpha in four bytes.
    case kPixelTypeBGRA: return 3;
    case kPixelTypeRGB: return 0;
    default: return -1;  // CMYK and gray carry no RGB the engine can read
  }
}

bool QENWrapper::SetGeometry(int width, int height, int rowBytes, int bits, int inputType,
                             int outputType, const Primaries& primaries) {
  // Cleared first, so a rejected call leaves valid false and every later stage refuses to run.
  geometry_ = Geometry{};
  const int inFormat = FormatCode(inputType);
  const int outFormat = FormatCode(outputType);
  if (width <= 0 || height <= 0 || rowBytes <= 0 || (bits != 8 && bits != 16) || inFormat < 0 ||
      outFormat < 0) {
    return false;
  }
  // The analysis source size and the output size start out equal to the input size.
  geometry_.width = geometry_.analysisSourceWidth = geometry_.outputWidth = width;
  geometry_.height = geometry_.analysisSourceHeight = geometry_.outputHeight = height;
  geometry_.rowBytes = rowBytes;
  geometry_.bits = bits;
  geometry_.inFormat = inFormat;
  geometry_.outFormat = outFormat;
  geometry_.valid = true;
  // The output depth follows the input depth until SetOutputBits changes it, so SetOutputBits must
  // come after this call and before BuildTables.
  inBits_ = outBits_ = bits;
  source_ = ColorSpaceRecord{};
  source_.kind = 22;
  source_.primaries = primaries;
  defaults_ = {255, 5, 4, 3, 2, 3, 3, 4, 4, 4};
  // This is the block selector that ComputeCorrection passes to ParseResource when a resource is
  // loaded.
  blockSelector_ = 255;
  return true;
}

bool QENWrapper::SetOutputBits(int bits) {
  if (bits != 8 && bits != 16) return false;
  outBits_ = bits;
  return true;
}

int32_t QENWrapper::PresetA() {
  // Each preset replaces the whole parameter record and the whole target record; the two presets
  // differ only in parameter values and target kind, and both use the working primaries.
  params_.v = {255, 5, 4, 3, 2, 3, 3, 0, 4, 4, 4, 0, 0};
  target_ = ColorSpaceRecord{};
  target_.kind = 18;
  target_.primaries = kWorkingPrimaries;
  return kPresetResult;
}

int32_t QENWrapper::PresetB() {
  params_.v = {255, 4, 2, 2, 2, 3, 3, 0, 4, 4, 0, 0, 0};
  target_ = ColorSpaceRecord{};
  target_.kind = 22;
  target_.primaries = kWorkingPrimaries;
  return kPresetResult;
}

int32_t QENWrapper::Setup(int mode, int width, int height, int rowBytes, int bits, int inputType,
                          int outputType, const Primaries& primaries) {
  if (!SetGeometry(width, height, rowBytes, bits, inputType, outputType, primaries))
    return kErrBadArgument;
  int32_t result;
  if (mode == 1) {
    result = PresetA();
  } else if (mode == 2) {
    result = PresetB();
  } else {
    // An unknown mode also invalidates the geometry just accepted, so no analysis can start from
    // it.
    geometry_.valid = false;
    return kErrBadArgument;
  }
  return result == kPresetResult ? kOk : kErrBadArgument;
}

bool QENWrapper::LoadResource(const std::string& path) {
  // An empty path loads nothing and still succeeds, leaving any earlier resource in place.
  if (path.empty()) return true;
  CI::CVTanuFileIn file;
  // Files beyond the 32-bit size range are refused because the buffer length is taken from Size().
  if (!file.Open(path) || !file.FitsIn32Bits()) return false;
  const uint32_t size = file.Size();
  std::vector<uint8_t> data;
  try {
    data.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (size > 0 && !file.ReadAt(0, data.data(), size)) return false;
  // A short read keeps only the bytes actually delivered; for example, a size of 1000 with 900
  // bytes read keeps 900.
  data.resize(size > 0 ? std::min<size_t>(size, file.LastReadCount()) : 0);
  // The stored resource is replaced only after the read has succeeded.
  resource_ = std::move(data);
  resourceLoaded_ = true;
  return true;
}

bool QENWrapper::BeginAnalysis() {
  if (!geometry_.valid) return false;
  // Cleared before anything can fail, so after a failed analysis ComputeCorrection refuses rather
  // than using old statistics.
  analysed_ = false;
  auto analysis = std::unique_ptr<Analysis>(new (std::nothrow) Analysis());
  if (!analysis) return false;
  if (analysis->Begin(geometry_, RgbDescriptor::FromRecord(source_)) != kOk) return false;
  // An earlier analysis object is replaced only once Begin has succeeded.
  analysis_ = std::move(analysis);
  return true;
}

bool QENWrapper::FeedRows(const uint8_t* rows, int count, int rowBytes) {
  return analysis_ != nullptr && analysis_->Feed(rows, count, rowBytes);
}

bool QENWrapper::FinishStatistics() {
  if (analysis_ == nullptr) return false;
  return analysis_->Finish(stats_);
}

bool QENWrapper::EndAnalysis() {
  if (!FinishStatistics()) return false;
  // Region and scene analysis.
  stats_.scene = {stats_.regions, 0, 0, 0, 0};
  stats_.rawScene = ClassifyScene(stats_);
  // The first scene slot carries the region count and the rest start at zero. The classified
  // scene, numbered from 1, then gets 100 in its slot; for example, scene 3 sets scene[2].
  stats_.scene[static_cast<size_t>(stats_.rawScene - 1)] = 100;
  analysed_ = true;
  return true;
}

bool QENWrapper::ReleaseAnalysis() {
  analysis_.reset();
  return true;
}

bool QENWrapper::Analyze(const uint8_t* pixels, int rows, int rowBytes) {
  if (pixels == nullptr) return false;
  const bool ok = BeginAnalysis() && FeedRows(pixels, rows, rowBytes) && EndAnalysis();
  // The analysis object is dropped whether or not the run succeeded; stats_ keeps what EndAnalysis
  // wrote.
  ReleaseAnalysis();
  return ok;
}

bool QENWrapper::ComputeCorrection() {
  if (!geometry_.valid || !analysed_) return false;
  ResourceAdjustments adjustments;
  if (resourceLoaded_)
    adjustments = ParseResource(resource_.data(), resource_.size(), blockSelector_);
  // Adjustments are passed only when a resource was loaded; otherwise the amounts come from the
  // statistics, the parameters and the image size alone.
  amounts_ = ComputeCorrectionAmounts(stats_, params_, geometry_.width, geometry_.height,
                                      resourceLoaded_ ? &adjustments : nullptr);
  corrected_ = true;
  return true;
}

bool QENWrapper::BuildTables() {
  // Old tables are released first, so any failure below leaves tables_ false with nothing built.
  ReleaseTables();
  if (!corrected_) return false;
  const auto& table = ReferenceTable();
  PipelineSetup setup;
  setup.width = geometry_.width;
  setup.inFormat = geometry_.inFormat;
  setup.outFormat = geometry_.outFormat;
  setup.inBits = inBits_;
  setup.outBits = outBits_;
  setup.source = RgbDescriptor::FromRecord(source_);
  setup.target = RgbDescriptor::FromRecord(target_);
  setup.balanceGain = table[ref::kBalanceCurveGain];
  setup.castGain = table[ref::kCastCurveGain];
  if (pipeline_.Build(setup, amounts_) != kOk) return false;
  if (!filter_.Configure(geometry_.width, geometry_.outFormat, outBits_, amounts_.filterStrength,
                         amounts_.filterThreshold)) {
    // The pipeline is released when the filter cannot be configured, so the two are only ever
    // ready together.
    pipeline_.Release();
    return false;
  }
  tables_ = true;
  return true;
}

bool QENWrapper::ApplyRows(const uint8_t* src, uint8_t* dst, int rows, int srcRowBytes,
                           int dstRowBytes) {
  // Neither row pass runs before BuildTables has succeeded.
  if (!tables_) return false;
  return pipeline_.Apply(src, dst, rows, srcRowBytes, dstRowBytes);
}

void QENWrapper::ResetFilter() { filter_.Reset(); }

bool QENWrapper::FilterRows(const uint8_t* src, uint8_t* dst, int rows, int rowBytes,
                            const uint8_t* above, const uint8_t* below) {
  if (!tables_) return false;
  return filter_.Run(src, dst, rows, rowBytes, above, below);
}

void QENWrapper::ReleaseTables() {
  pipeline_.Release();
  filter_.Reset();
  tables_ = false;
}
