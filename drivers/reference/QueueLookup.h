// What the module looks up outside itself: the folder it was loaded from
// (its model descriptions, profiles and data files lie below it) and the
// driver a printer queue uses.
#pragma once

#include <string>

namespace refdriver {

// Folder of the loaded module file (with a trailing '/'); "./" when the
// loader cannot tell.
std::string ModuleFolder();
// Driver name of a printer queue, as the engine's spooler describes it; a
// name no queue carries is taken as a driver name itself.
std::string DriverNameOfQueue(const std::string& queueName);

}  // namespace refdriver
