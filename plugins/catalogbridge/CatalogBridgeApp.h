// The launcher that the catalogue host's plug-in starts after exporting
// photos: it prepares the exports folder, drops the marker file and starts
// the front end on that folder.
#pragma once

#include <string>

#include "plugins/catalogbridge/BridgeApplication.h"

namespace catalogbridge {

class CCatalogBridgeApp : public BridgeApplication {
 public:
  // Always false: the program ends as soon as this has run.
  bool InitInstance() override;

  // <home>/Quillot ExportsFolder.
  static std::string ExportsFolder();
  // The front end's program path from the registry; empty when missing.
  static std::string FrontEndPath();
};

}  // namespace catalogbridge
