/*
 * Loads the settings module on first need. A module is kept only after Load returns 0, so a failed
 * attempt is retried on the next call.
 */
#include "settingslink/VexConnection.h"

#include <new>

#include "settingslink/DriverDirectory.h"
#include "settingslink/VexTypes.h"

namespace settingslink {

int32_t VexConnection::EnsureLoaded() {
  if (module_) return 0;
  if (VexDriverDirectory().empty()) return VexLinkResult::kModuleRefused;
  const std::string path = VexModulePath();
  if (path.empty()) return VexLinkResult::kLoadFailed;
  // Allocated with nothrow, so an allocation failure becomes kNoConnection instead of an
  // exception.
  std::unique_ptr<VexModule> module(new (std::nothrow) VexModule());
  if (!module) return VexLinkResult::kNoConnection;
  const int32_t result = module->Load(path, version_, static_cast<int>(mode_));
  if (result != 0) return result;
  module_ = std::move(module);
  return 0;
}

}  // namespace settingslink
