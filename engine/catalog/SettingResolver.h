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

#include "engine/catalog/DerivedInfo.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"

class JobContext;

// Resolves request against the loaded cache for changeKind (ChangeKind.h)
// into state, stage by stage (ResolutionStages.h); progress goes to
// context. Except for a full refresh, a changed printer and a picked
// quality, the quality follows the driver (DriverQualityChoice.h).
bool ResolveSettings(const PrinterSettingRequest& request, int32_t changeKind,
                     ResolutionState& state, JobContext& context);

// Geometry, virtual paper, roll widths, profile, capabilities and media
// settings of a resolved state.
bool DeriveInformation(const PrinterSettingRequest& request, ResolutionState& state,
                       DerivedInfo& info);
