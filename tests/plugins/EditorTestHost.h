// A stand-in image editor for tests: loads the plug-in module, offers the
// basic and action suites over one in-memory document, records the events
// the plug-in plays, writes the TIFF a save event describes (libtiff) and
// captures the messages the plug-in writes to standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/imageeditor/HostInterface.h"
#include "plugins/imageeditor/PluginResources.h"

namespace testhost {

struct EditorDocument {
  int32_t id = 7;
  int32_t width = 320;
  int32_t height = 240;
  int32_t depth = 8;
  int32_t channels = 3;
  double resolution = 300;
  HostCode resolutionUnit = hostapi::kUnitDensity;
  std::string title = "Sunset";
  bool titleReadable = true;
  HostCode mode = hostapi::kModeRGB;
  HostCode failingKey = 0;  // reading this property fails
};

struct SaveRecord {
  std::string path;
  HostCode formatClass = 0;
  bool lzw = false;
  bool interleaved = false;
  HostCode byteOrderType = 0;
  HostCode byteOrder = 0;
  bool copy = false;
  bool lowerCase = false;
  bool flatten = false;
};

class EditorTestHost {
 public:
  explicit EditorTestHost(const std::string& pluginPath);
  ~EditorTestHost();
  EditorTestHost(const EditorTestHost&) = delete;
  EditorTestHost& operator=(const EditorTestHost&) = delete;

  bool Loaded() const { return entry_ != nullptr; }
  const HostPluginDescriptor* Descriptor() const { return descriptor_; }

  // Calls the entry point; standard error is captured into Messages().
  HostError Call(const char* caller, const char* selector, bool passMessage = true);
  HostError DoIt() { return Call(hostapi::kCallerImageEditor, hostapi::kSelectorDoIt); }

  EditorDocument document;
  bool offerSuites = true;
  bool failSave = false;

  const std::vector<SaveRecord>& Saves() const { return saves_; }
  const std::vector<int32_t>& Selected() const { return selected_; }
  const std::string& Messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }
  // Descriptors and references made or returned by the host and not freed.
  int LiveObjects() const;
  int OutstandingSuites() const { return acquired_ - released_; }

  // Callbacks (C entry points forward to the current host).
  HostError Get(HostDescriptor* result, HostReference reference);
  HostError Play(HostDescriptor* result, HostCode event, HostDescriptor descriptor);
  HostError Acquire(const char* name, const void** suite);
  HostError Release(const char* name);

 private:
  void* module_ = nullptr;
  HostPluginEntry entry_ = nullptr;
  const HostPluginDescriptor* descriptor_ = nullptr;
  std::vector<SaveRecord> saves_;
  std::vector<int32_t> selected_;
  std::string messages_;
  int acquired_ = 0;
  int released_ = 0;
};

}  // namespace testhost
