/*
 * Picks the spooler back end from QUILLOT_SPOOLER, else CUPS when its scheduler answers, else a
 * folder spooler in the user's data folder.
 */
#include <cstdlib>
#include <cstring>

#include "platform/spooler/IppSpooler.h"
#include "platform/spooler/Spooler.h"

namespace platform {

std::string DefaultFolderSpoolerPath() {
  // XDG_DATA_HOME counts only as an absolute path; with neither variable set the path is empty.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return std::string(data) + "/quillot/spooler";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/quillot/spooler";
  return {};
}

std::unique_ptr<Spooler> OpenSpooler() {
  const char* choice = std::getenv("QUILLOT_SPOOLER");
  if (choice && std::strcmp(choice, "cups") == 0) return OpenCupsSpooler();
  if (choice && std::strncmp(choice, "ipp:", 4) == 0) return OpenIppSpooler(choice + 4);
  // Folder queues may name a driverless printer by its URI.
  if (choice && std::strncmp(choice, "folder:", 7) == 0)
    return std::make_unique<UriQueueSpooler>(OpenFolderSpooler(choice + 7));
  // Unset or unrecognised values reach here; the scheduler gets 300 ms.
  if (CupsSchedulerAnswers(300)) return OpenCupsSpooler();
  return std::make_unique<UriQueueSpooler>(OpenFolderSpooler(DefaultFolderSpoolerPath()));
}

}  // namespace platform
