// One run of the plug-in's menu command: export the active document and
// start the front end on the exports folder.
#pragma once

#include "plugins/imageeditor/HostInterface.h"

namespace imageeditor {

// 0, -128 when the front end cannot be started, 'Parm' when the host's
// action suites are unavailable.
HostError RunExport(const HostBasicSuite& basic);

// Shows the About text.
void ShowAbout();

}  // namespace imageeditor
