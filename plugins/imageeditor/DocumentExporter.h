// Saves a copy of the editor's active document as a TIFF file into the
// exports folder and drops the marker file for the front end.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/imageeditor/HostSuites.h"

namespace imageeditor {

struct DocumentInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t channels = 0;
  HostCode mode = 0;
};

// Width and height 200..32767, depth 8 or 16, RGB with at most 4 channels or
// grayscale with at most 1.
bool IsExportable(const DocumentInfo& info);

class DocumentExporter {
 public:
  explicit DocumentExporter(const HostSuites& suites);

  // Exports the target document into folder (created when missing) and
  // returns the written path; empty when nothing was exported, in which case
  // the user has been warned (message 1002).
  std::string Export(const std::string& folder);

 private:
  // Reads one property of the target document into a new descriptor.
  bool GetTargetProperty(HostCode key, DescriptorOwner& result) const;
  bool ReadInteger(HostCode key, int32_t& value) const;
  bool ReadTitle(std::string& title) const;
  bool ReadMode(HostCode& mode) const;
  bool ReadResolution() const;
  bool SaveCopy(const std::string& path) const;
  void SelectDocument(int32_t identifier) const;

  const HostSuites& suites_;
};

}  // namespace imageeditor
