// Internal to the bridge: one connection to the settings module, shared by
// copies of a link and released when the last of them is destroyed.
#pragma once

#include <cstdint>
#include <memory>

#include "settingslink/VexModule.h"

namespace settingslink {

class VexConnection {
 public:
  enum class Mode { kPlain = 1, kPreset = 2 };

  VexConnection(int32_t version, Mode mode) : version_(version), mode_(mode) {}
  virtual ~VexConnection() = default;
  VexConnection(const VexConnection&) = delete;
  VexConnection& operator=(const VexConnection&) = delete;

  void SetMode(Mode mode) { mode_ = mode; }
  Mode GetMode() const { return mode_; }
  // Loads the module when it is not loaded; the load result (0 on success).
  int32_t EnsureLoaded();
  VexModule* Module() { return module_.get(); }

  // Sharing between copies of a link.
  void Retain() { ++references_; }
  // Returns true when this was the last reference.
  bool Release() { return --references_ == 0; }

 private:
  int32_t version_;
  Mode mode_;
  std::unique_ptr<VexModule> module_;
  int references_ = 1;
};

}  // namespace settingslink
