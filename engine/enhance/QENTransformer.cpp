/*
 * Holds the settings of one enhancement run, configures the wrapped engine from them and a
 * profile's primaries, and runs the engine's stages. The setters only store values, and
 * SetPixelTypes, SetBitDepths and SetSize reject out-of-range input. Configure must follow them,
 * since it passes the stored mode, size, depths, formats and primaries to the engine's Setup and
 * then loads the resource file. Apply checks the settings again and runs analysis, correction,
 * table building, row application and filtering in one go, releasing the tables afterwards. The
 * tile-path methods forward each stage to the engine unchanged.
 */
#include "engine/enhance/QENTransformer.h"

#include <algorithm>
#include <cstring>

#include "engine/enhance/QENTypes.h"
#include "engine/enhance/QENWrapper.h"

QENTransformer::QENTransformer() : QENTransformer(PrimariesReader(&ReadProfilePrimaries)) {}

// The engine is owned through its interface, while impl_ points at the same object for
// SetOutputBits, which the interface lacks. An empty reader falls back to the profile-file reader.
QENTransformer::QENTransformer(PrimariesReader reader) : reader_(std::move(reader)) {
  auto impl = std::make_unique<QENWrapper>();
  impl_ = impl.get();
  engine_ = std::move(impl);
  if (!reader_) reader_ = &ReadProfilePrimaries;
}

QENTransformer::~QENTransformer() = default;

bool QENTransformer::SetSourcePath(const std::string& path) {
  sourcePath_ = path;
  return true;
}

bool QENTransformer::SetResourcePath(const std::string& path) {
  // An empty path is ignored, so any previously set resource path stays.
  if (!path.empty()) resourcePath_ = path;
  return true;
}

bool QENTransformer::SetVersion(int version) {
  version_ = version;
  return true;
}

bool QENTransformer::SetMode(int pageColorType) {
  // Page colour type 4 gives mode 1 and 5 gives mode 2. Anything else gives 0, which SettingsValid
  // later rejects.
  mode_ = pageColorType == 4 ? 1 : (pageColorType == 5 ? 2 : 0);
  return true;
}

bool QENTransformer::SetPixelTypes(int inputType, int outputType) {
  if (inputType < 1 || inputType > 6 || outputType < 1 || outputType > 6) return false;
  inputType_ = inputType;
  outputType_ = outputType;
  return true;
}

bool QENTransformer::SetBitDepths(int inputBits, int outputBits) {
  if ((inputBits != 8 && inputBits != 16) || (outputBits != 8 && outputBits != 16)) return false;
  inputBits_ = inputBits;
  outputBits_ = outputBits;
  return true;
}

bool QENTransformer::SetSize(int width, int height) {
  // Only zero is refused here; negative sizes are caught later by Configure and SettingsValid.
  if (width == 0 || height == 0) return false;
  width_ = width;
  height_ = height;
  return true;
}

int QENTransformer::InputRowBytes() const {
  // The value is widened to 64 bits before multiplying. Example: RGB (3 bytes), width 1000, 16
  // bits gives 3 · 1000 · 16 / 8 = 6000.
  return static_cast<int>(static_cast<int64_t>(qen::PixelTypeBytes(inputType_)) * width_ *
                          inputBits_ / 8);
}

int QENTransformer::OutputRowBytes() const {
  return static_cast<int>(static_cast<int64_t>(qen::PixelTypeBytes(outputType_)) * width_ *
                          outputBits_ / 8);
}

bool QENTransformer::Configure(const std::string& profilePath) {
  qen::Primaries primaries{};
  // primaries_ is replaced only after the reader succeeds.
  if (profilePath.empty() || !reader_(profilePath, primaries)) return false;
  primaries_ = primaries;
  // The row size is computed again in 64 bits, to reject widths whose row would not fit the int
  // that InputRowBytes returns.
  if (width_ <= 0 || height_ <= 0 ||
      static_cast<int64_t>(qen::PixelTypeBytes(inputType_)) * width_ * inputBits_ / 8 > INT32_MAX) {
    return false;
  }
  if (engine_->Setup(mode_, width_, height_, InputRowBytes(), inputBits_, inputType_, outputType_,
                     primaries_) != qen::kOk) {
    return false;
  }
  // The output depth goes to the concrete wrapper, because Setup receives only the input depth.
  if (!impl_->SetOutputBits(outputBits_)) return false;
  // With no resource path the engine runs without resource adjustments. A path that fails to load
  // fails the whole configuration.
  if (!resourcePath_.empty() && !engine_->LoadResource(resourcePath_)) return false;
  return true;
}

bool QENTransformer::SettingsValid() const {
  return (mode_ == 1 || mode_ == 2) && width_ > 0 && height_ > 0 &&
         (inputBits_ == 8 || inputBits_ == 16) && (outputBits_ == 8 || outputBits_ == 16) &&
         inputType_ >= 1 && inputType_ <= 6 && outputType_ >= 1 && outputType_ <= 6;
}

bool QENTransformer::Apply(const uint8_t* source, std::size_t size, uint8_t* destination) {
  // In-place use is refused: the stages read source while writing destination, and the fallback
  // copies source into destination.
  if (source == nullptr || destination == nullptr || size == 0 || source == destination)
    return false;
  if (!SettingsValid()) return false;
  const int inRow = InputRowBytes();
  const int outRow = OutputRowBytes();
  const std::size_t inBytes = static_cast<std::size_t>(inRow) * static_cast<std::size_t>(height_);
  const std::size_t outBytes = static_cast<std::size_t>(outRow) * static_cast<std::size_t>(height_);
  // A source shorter than the image would be read past its end.
  if (size < inBytes) return false;

  // The stages short-circuit, so each runs only if the previous one succeeded. Analysis reads the
  // whole image in one call.
  bool ok = engine_->Analyze(source, height_, inRow) && engine_->ComputeCorrection() &&
            engine_->BuildTables() &&
            engine_->ApplyRows(source, destination, height_, inRow, outRow);
  if (ok) {
    // Filtering runs in place on the converted destination over all rows, with the filter state
    // reset first.
    engine_->ResetFilter();
    ok = engine_->FilterRows(destination, destination, height_, outRow, nullptr, nullptr);
  }
  // The tables are released on success and failure alike, so every run builds them afresh.
  engine_->ReleaseTables();
  if (!ok) {
    // Unchanged copy; never more than the destination holds.
    std::memcpy(destination, source, std::min(inBytes, outBytes));
    return false;
  }
  return true;
}

// The tile-path stages forward without the checks that Apply makes. The caller must configure
// first and drive the stages in the declared order.
bool QENTransformer::BeginAnalysis() { return engine_->BeginAnalysis(); }
bool QENTransformer::FeedRows(const uint8_t* rows, int count, int rowBytes) {
  return engine_->FeedRows(rows, count, rowBytes);
}
bool QENTransformer::EndAnalysis() { return engine_->EndAnalysis(); }
bool QENTransformer::FinishStatistics() { return engine_->FinishStatistics(); }
bool QENTransformer::ReleaseAnalysis() { return engine_->ReleaseAnalysis(); }
bool QENTransformer::ComputeCorrection() { return engine_->ComputeCorrection(); }
bool QENTransformer::BuildTables() { return engine_->BuildTables(); }
bool QENTransformer::ApplyRows(const uint8_t* src, uint8_t* dst, int rows, int srcRowBytes,
                               int dstRowBytes) {
  return engine_->ApplyRows(src, dst, rows, srcRowBytes, dstRowBytes);
}
void QENTransformer::ResetFilter() { engine_->ResetFilter(); }
bool QENTransformer::FilterRows(const uint8_t* src, uint8_t* dst, int rows, int rowBytes,
                                const uint8_t* above, const uint8_t* below) {
  return engine_->FilterRows(src, dst, rows, rowBytes, above, below);
}
void QENTransformer::ReleaseTables() { engine_->ReleaseTables(); }
