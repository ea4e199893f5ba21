// One conversion between two profiles, as built by ColorMatchManager and run
// by ImageRep::ApplyMatchSteps.
#pragma once

#include <string>
#include <vector>

#include "engine/color/ICMProfile.h"

struct MatchStep {
  StandardProfileKind sourceKind = kStandardProfileSRGB;  // used when sourcePath is empty
  std::string sourcePath;
  StandardProfileKind destinationKind = kStandardProfileSRGB;  // used when destinationPath is empty
  std::string destinationPath;
  int intent = 0;  // engine rendering intent
  // The image's profile as the enhancement sees it; empty when no
  // enhancement is involved.
  std::string enhancementSourcePath;
  // Also selects the transformer: LittleCMSColorTransformer when set,
  // OSDependColorTransformer otherwise.
  bool blackPointCompensation = false;
};

// Steps in the order they run.
using MatchStepList = std::vector<MatchStep>;
