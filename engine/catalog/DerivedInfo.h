// What the print dialog shows beside the resolved choices: capabilities,
// the media's profile and the user-defined media settings (the geometry and
// roll widths go into the ResolutionState). Filled by DeriveInformation
// (SettingResolver.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog/MediaDatabase.h"

// One user-defined media setting as the driver offers it.
struct MediaSettingInfo {
  std::string key;   // request/result key of the setting
  int32_t item = 0;  // driver extension item 40..48
  bool supported = false;
  bool ranged = false;  // minimum/maximum (else a value list)
  int32_t current = 0, minimum = 0, maximum = 0;
  std::vector<IdName> values;
};

struct DerivedInfo {
  bool borderlessPossible = false, rollSource = false;
  bool overcoat = false, glossSmoothing = false, bottomSmoothing = false;
  bool extendedColorSpace = false, mediaInstaller = false, userDefinedMedia = false,
       appPriority = false;
  int32_t printerType = 2;
  std::string modelName;
  std::string profilePath, profileName;
  std::vector<MediaSettingInfo> mediaSettings;
};

// The nine media settings: request key and driver item, in item order.
struct MediaSettingKey {
  const char* key;
  int32_t item;
  bool ranged;
};
const std::vector<MediaSettingKey>& MediaSettingKeys();
