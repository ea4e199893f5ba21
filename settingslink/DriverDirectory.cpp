#include "settingslink/DriverDirectory.h"

#include "platform/spooler/DriverDirectory.h"

// One lookup for the engine, the spooler and the module: see
// platform/spooler/DriverDirectory.h.
static_assert(kVexMaxModulePath == platform::kMaxDriverModulePath);

std::string VexDriverDirectory() { return platform::DriverDirectory(); }

std::string VexModulePath() { return platform::DriverModulePath(); }
