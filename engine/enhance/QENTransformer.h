// The engine-side face of the enhancement: collects the settings of one run,
// configures the engine from the image's profile and either enhances a whole
// image (Apply) or lets the caller drive the stages tile by tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/enhance/IQENWrapper.h"

class QENWrapper;

class QENTransformer {
 public:
  // Reads the colorant primaries of a profile file (x 10000); false on failure.
  using PrimariesReader = std::function<bool(const std::string& profilePath, qen::Primaries& out)>;

  QENTransformer();
  // A different primaries source (the default reads the profile file).
  explicit QENTransformer(PrimariesReader reader);
  virtual ~QENTransformer();
  QENTransformer(const QENTransformer&) = delete;
  QENTransformer& operator=(const QENTransformer&) = delete;

  bool SetSourcePath(const std::string& path);
  bool SetResourcePath(const std::string& path);
  bool SetVersion(int version);
  bool SetMode(int pageColorType);
  bool SetPixelTypes(int inputType, int outputType);
  bool SetBitDepths(int inputBits, int outputBits);
  bool SetSize(int width, int height);
  bool Configure(const std::string& profilePath);
  // Enhances size bytes of source into destination. On a failed stage the
  // destination receives an unchanged copy and the result is false.
  bool Apply(const uint8_t* source, std::size_t size, uint8_t* destination);

  // Stages for the tile-by-tile path, in the order they are driven.
  bool BeginAnalysis();
  bool FeedRows(const uint8_t* rows, int count, int rowBytes);
  bool EndAnalysis();
  bool FinishStatistics();
  bool ReleaseAnalysis();
  bool ComputeCorrection();
  bool BuildTables();
  bool ApplyRows(const uint8_t* src, uint8_t* dst, int rows, int srcRowBytes, int dstRowBytes);
  void ResetFilter();
  bool FilterRows(const uint8_t* src, uint8_t* dst, int rows, int rowBytes, const uint8_t* above,
                  const uint8_t* below);
  void ReleaseTables();

  // Row sizes in bytes from the pixel types, depths and width.
  int InputRowBytes() const;
  int OutputRowBytes() const;

  const std::string& SourcePath() const { return sourcePath_; }
  const std::string& ResourcePath() const { return resourcePath_; }
  int Mode() const { return mode_; }
  int Version() const { return version_; }
  const qen::Primaries& SourcePrimaries() const { return primaries_; }
  IQENWrapper& Engine() { return *engine_; }
  QENWrapper& EngineImpl() { return *impl_; }

 private:
  bool SettingsValid() const;

  std::unique_ptr<IQENWrapper> engine_;
  QENWrapper* impl_ = nullptr;
  PrimariesReader reader_;
  std::string sourcePath_;
  std::string resourcePath_;
  int mode_ = 0;
  int version_ = 0;
  int inputType_ = 0;
  int outputType_ = 0;
  int inputBits_ = 8;
  int outputBits_ = 8;
  int width_ = 0;
  int height_ = 0;
  qen::Primaries primaries_{};
};

// Reads the primaries through the colour engine's profile reader.
bool ReadProfilePrimaries(const std::string& profilePath, qen::Primaries& out);
