// The steps that derive, from a resolved state, what the print dialog shows
// beside the choices: page geometry, roll widths, the media's profile, the
// printer's capabilities and the user-defined media settings. Steps that
// return false found the cache without what they need; DeriveInformation
// then fails.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/catalog/DerivedInfo.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"

class VEXAccessor;

// What the steps of one derivation share.
struct DerivationContext {
  const PrinterSettingRequest& request;
  ResolutionState& state;       // resolved; the geometry and roll widths go here
  DerivedInfo& info;            // everything else goes here
  const nlohmann::json& cache;  // root of the loaded media cache
  VEXAccessor* driver;          // the catalogue's accessor; null when none is bound
};

// From the PageSizeInfo entry of the resolved size and driver source (the
// expanded one first when the source is expandable).
bool DeriveGeometry(DerivationContext& context);
void DeriveRollWidths(DerivationContext& context);
// The request's profile for a user-defined media, else the media's own.
bool DeriveProfile(DerivationContext& context);
void DeriveCapabilities(DerivationContext& context);
// The driver's current values, the request's for a user-defined media.
void DeriveMediaSettings(DerivationContext& context);
