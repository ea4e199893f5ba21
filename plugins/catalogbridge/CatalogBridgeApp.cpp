/*
 * Prepares the exports folder in the home folder, writes the marker file there and starts the
 * front end found in the registry on that folder.
 */
#include "plugins/catalogbridge/CatalogBridgeApp.h"

#include <optional>

#include "platform/files/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProcessStart.h"
#include "platform/registry/RegistryStore.h"

namespace catalogbridge {
namespace {

constexpr char kExportsFolderName[] = "Quillot ExportsFolder";
constexpr char kMarkerFileName[] = ".IsVizTemp";
constexpr char kFrontEndKey[] = "HKLM\\SOFTWARE\\Corvane Software\\Quillot";
constexpr char kFrontEndValue[] = "AppPath";
// The leading space separates the switch from the quoted folder it is appended to.
constexpr char kSwitch[] = " -CorvanePsPlugIn";

}  // namespace

std::string CCatalogBridgeApp::ExportsFolder() {
  const std::string home = platform::HomeFolder();
  if (home.empty()) return {};
  // A home of "/" gives "/" plus the folder name, not a doubled slash.
  return (home == "/" ? std::string() : home) + "/" + kExportsFolderName;
}

std::string CCatalogBridgeApp::FrontEndPath() {
  const std::optional<std::string> path =
      platform::RegistryStore::LoadDefault().QueryString(kFrontEndKey, kFrontEndValue);
  return path.value_or(std::string());
}

bool CCatalogBridgeApp::InitInstance() {
  BridgeApplication::InitInstance();

  const std::string folder = ExportsFolder();
  // Without a home folder nothing is created or started.
  if (folder.empty()) return false;
  if (!platform::PathExists(folder)) {
    platform::MakeDirectory(folder);  // one level only; the home folder must exist
  }
  platform::CreateOrTruncate(folder + "/" + kMarkerFileName);  // failure ignored

  const std::string frontEnd = FrontEndPath();
  if (frontEnd.empty()) return false;
  // The folder is quoted so it stays one argument whatever it contains.
  platform::ShellOpen(frontEnd, platform::QuoteCommandLineArgument(folder) + kSwitch);
  // False in every case, so Run never enters RunLoop and returns 0.
  return false;
}

}  // namespace catalogbridge
