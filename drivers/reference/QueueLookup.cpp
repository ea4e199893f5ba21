#include "drivers/reference/QueueLookup.h"

#include <dlfcn.h>

#include <memory>
#include <optional>

#include "platform/spooler/Spooler.h"

namespace refdriver {
namespace {

// A function of this module, to ask the loader which file holds it.
void Anchor() {}

}  // namespace

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string DriverNameOfQueue(const std::string& queueName) {
  // The engine's spooler describes the queue (queues.json of the folder
  // spooler, or CUPS' make and model); a name no queue carries is taken as
  // a driver name itself.
  if (std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler())
    if (std::optional<platform::SpoolQueue> queue = spooler->FindQueue(queueName))
      if (!queue->driverName.empty()) return queue->driverName;
  return queueName;
}

}  // namespace refdriver
