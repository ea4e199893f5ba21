// Setting resolution: given a PrinterSettingRequest and the loaded media
// cache, decides the settings that will be used (media, paper size, paper
// source, colour, quality, finishing options) and the choices offered next,
// each constrained by the ones before it. A requested value that is not
// allowed is replaced by the first allowed one ("substituted"); only a
// substituted paper size fails, and only for change kind 3.
//
// The resolver works on a copy of the MediaDatabase's state; the command
// publishes it when the whole request has been answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/core/JsonParameter.h"

class JobContext;

// Derived after resolution: capabilities, profile, geometry, roll widths,
// media settings.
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

// Resolves request against the loaded cache for changeKind into state;
// progress goes to context. For change kinds other than 0, 1 and 5 the
// quality follows the driver: the previous settings block and the request's
// changed items are applied, the driver's quality read back, and an enabled
// quality named as the request's JKEY_PRINTER_QUALITY_NAME wins over it.
bool ResolveSettings(const PrinterSettingRequest& request, int32_t changeKind,
                     ResolutionState& state, JobContext& context);

// Geometry, virtual paper, roll widths, profile, capabilities and media
// settings of a resolved state.
bool DeriveInformation(const PrinterSettingRequest& request, ResolutionState& state,
                       DerivedInfo& info);

// Pure parts, also used by tests.
// The first element of array whose idKey equals wanted (as text), else the
// first element (substituted = true); -1 for an empty or non-array value.
int LookupIndex(const nlohmann::json& array, const char* idKey, const std::string& wanted,
                bool& substituted);
// The finishing-option rule: keep value when listed, else the first, else 0.
int32_t ResolveOption(const nlohmann::json& list, int32_t value);
// Colour-mode flags of the colours allowed for a source.
ColorModeFlags ColorFlags(const std::vector<int32_t>& colors, double qenVersion, bool tonrSupport);
// Geometry from one PageSizeInfo entry; border type 2 adds the virtual paper.
bool GeometryFromEntry(const nlohmann::json& entry, int32_t borderType, PageGeometry& geometry);
// Roll widths offered: Order then the standard widths that fit.
std::vector<int32_t> RollWidthList(const std::vector<int32_t>& order, int32_t userMaxWidth);
