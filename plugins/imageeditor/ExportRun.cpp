/*
 * Runs one export: reads the front end's path from the registry, exports the active document into
 * the exports folder through DocumentExporter, then starts the front end on that folder. The host
 * suites live only inside the export block, so they are released before the front end is spawned.
 * A stored path that is not a regular file stops the run before anything is exported. No stored
 * path, or a failed spawn, is reported after the file is written, and both cases return
 * kUserCanceled.
 */
#include "plugins/imageeditor/ExportRun.h"

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/files/FileSystem.h"
#include "platform/message/MessageSink.h"
#include "platform/process/ProcessStart.h"
#include "platform/registry/RegistryStore.h"
#include "plugins/imageeditor/DocumentExporter.h"
#include "plugins/imageeditor/ExportFiles.h"
#include "plugins/imageeditor/HostSuites.h"
#include "plugins/imageeditor/PluginResources.h"

namespace imageeditor {
namespace {

constexpr char kFrontEndKey[] = "HKLM\\SOFTWARE\\Corvane Software\\Quillot";
constexpr char kFrontEndValue[] = "AppPath";

// The severity is an error when the run stops before exporting, and a warning when the export has
// already happened.
void ShowCannotStart(platform::MessageSeverity severity) {
  platform::ShowMessage(severity, MessageText(kMessageCannotStart, UserLanguage()));
}

}  // namespace

HostError RunExport(const HostBasicSuite& basic) {
  const std::optional<std::string> appPath =
      platform::RegistryStore::LoadDefault().QueryString(kFrontEndKey, kFrontEndValue);
  // A front end that is gone, or a path that names a folder, cannot start:
  // say so before anything is exported.
  if (appPath && !appPath->empty() && !platform::IsRegularFile(*appPath)) {
    ShowCannotStart(platform::MessageSeverity::kError);
    return hostapi::kUserCanceled;
  }

  std::string exported;
  const std::string folder = ExportsFolder();
  {
    HostSuites suites(basic);
    // When any suite is missing, the run returns kParameterError and nothing is exported.
    if (!suites.Ready()) return hostapi::kParameterError;
    DocumentExporter exporter(suites);
    exported = exporter.Export(folder);
  }
  // An empty path from Export ends the run with no error, and no front end is started.
  if (exported.empty()) return hostapi::kNoError;

  // The front end gets the exports folder as its one argument.
  const pid_t pid = appPath ? platform::Spawn(*appPath, {folder}) : -1;
  if (pid < 0) {
    ShowCannotStart(platform::MessageSeverity::kWarning);
    return hostapi::kUserCanceled;
  }
  // Returns as soon as the child is handed to ReleaseChild, without waiting for the front end.
  platform::ReleaseChild(pid);
  return hostapi::kNoError;
}

void ShowAbout() { platform::ShowMessage(platform::MessageSeverity::kInformation, AboutText()); }

}  // namespace imageeditor
