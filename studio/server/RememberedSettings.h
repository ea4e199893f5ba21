// The printer, paper, source, media, quality and border the person chose
// last, kept in a small JSON file between runs of the studio
// ($XDG_STATE_HOME/quillot/studio.json, else ~/.local/state/...). A file
// that is missing or unreadable counts as no choice.
#pragma once

#include <optional>
#include <string>

#include "studio/session/PrinterCatalog.h"

namespace studio {

struct RememberedSettings {
  std::string queue;
  std::optional<int> paper, source, media, quality;
  std::optional<bool> borderless;
};

std::string DefaultStateFile();
RememberedSettings LoadRemembered(const std::string& path);
// Written through a temporary file renamed over the old one.
bool SaveRemembered(const std::string& path, const PrinterChoices& choices);

}  // namespace studio
