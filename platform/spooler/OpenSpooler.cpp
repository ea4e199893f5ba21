#include <cstdlib>
#include <cstring>

#include "platform/spooler/Spooler.h"

namespace platform {

std::string DefaultFolderSpoolerPath() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/quillot/spooler";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/quillot/spooler";
  return {};
}

std::unique_ptr<Spooler> OpenSpooler() {
  const char* choice = std::getenv("QUILLOT_SPOOLER");
  if (choice && std::strcmp(choice, "cups") == 0) return OpenCupsSpooler();
  if (choice && std::strncmp(choice, "folder:", 7) == 0) return OpenFolderSpooler(choice + 7);
  if (CupsSchedulerAnswers(300)) return OpenCupsSpooler();
  return OpenFolderSpooler(DefaultFolderSpoolerPath());
}

}  // namespace platform
