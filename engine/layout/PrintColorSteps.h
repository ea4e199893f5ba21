// The colour-matching steps a photograph's strips go through for printing,
// by the page's colour type: 1 and 2 to sRGB, 0 the printer's working
// space, 3 the output profile, 4 and 5 the enhanced print step. Shared by
// strip preparation and the print job's profile check.
#pragma once

#include "engine/color/ColorSettings.h"
#include "engine/color/MatchStep.h"

// Builds and resolves the steps; false for another colour type or when a
// step cannot be built or resolved (ResolveSteps raises 0x8000000 for a
// missing profile).
bool BuildPrintMatchSteps(const ColorSettings& settings, const ColorMatchInfo& match,
                          MatchStepList& steps);
