// The enhancement resource description of the bound printer,
// QEN_<printer>_IK_<ink set>.json in the driver-data folder: {"Version":
// the printer type record's version, "ResourcePath": the driver's resource
// path (left out when the driver has none)}. Process-wide, locked.
#pragma once

#include <cstdint>
#include <string>

struct QENResourceState {
  bool loaded = false;
  std::string printerID, path, resourcePath, version;
};

class QENResourceInfo {
 public:
  static QENResourceInfo& Instance();
  QENResourceState State() const;
  void Set(const QENResourceState& state);
  void Clear();
  // Version as a number; 0 when none is loaded.
  double VersionNumber() const;
};

// Writes the file from the catalogue accessor (bound to the printer).
bool WriteQENResourceFile(const std::string& printerID, const std::string& folder,
                          int32_t inkSetID);
// Loads it; any failure clears the loaded flag and path.
bool LoadQENResourceFile(const std::string& printerID, const std::string& folder, int32_t inkSetID);
