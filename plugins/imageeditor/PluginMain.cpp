// The plug-in's exported symbols: the entry point and its descriptor.
#include "plugins/imageeditor/ExportRun.h"
#include "plugins/imageeditor/HostInterface.h"
#include "plugins/imageeditor/PluginResources.h"

// Keeps the two exported symbols visible in the shared library, so the host can find them by name.
#define QUILLOT_PLUGIN_EXPORT __attribute__((visibility("default")))

extern "C" QUILLOT_PLUGIN_EXPORT const HostPluginDescriptor* QuillotPluginDescriptor() {
  return &imageeditor::PluginDescriptor();
}

// The caller and selector pair picks the action: the interface caller with About shows the About
// text, and the image editor caller with Do It runs an export. Any other pair returns 0.
extern "C" QUILLOT_PLUGIN_EXPORT HostError AutoPluginMain(const char* caller, const char* selector,
                                                          void* message) {
  HostError result = hostapi::kNoError;
  try {
    const auto* msg = static_cast<const HostPluginMessage*>(message);
    if (msg == nullptr || msg->basic == nullptr || msg->basic->IsEqual == nullptr ||
        caller == nullptr || selector == nullptr) {
      // Missing pointers are rejected here, before anything is dereferenced.
      return hostapi::kParameterError;
    }
    const HostBasicSuite& basic = *msg->basic;
    if (basic.IsEqual(caller, hostapi::kCallerInterface) &&
        basic.IsEqual(selector, hostapi::kSelectorAbout)) {
      imageeditor::ShowAbout();
    }
    if (basic.IsEqual(caller, hostapi::kCallerImageEditor) &&
        basic.IsEqual(selector, hostapi::kSelectorDoIt)) {
      result = imageeditor::RunExport(basic);
    }
  } catch (...) {
    // An exception from any step is reported to the host as the parameter error, instead of
    // leaving this C entry point.
    if (result == hostapi::kNoError) result = hostapi::kParameterError;
  }
  return result;
}
