// The enhancement variant of colour matching: a decoded image is first
// enhanced by the QEN engine (which re-expresses it in the Adobe RGB working
// space) and then matched with a step list built for enhanced images
// (ColorMatchManager::AddEnhancedDisplayStep or AddEnhancedPrintStep).
#pragma once

#include <memory>
#include <string>

#include "engine/color/MatchStep.h"

namespace CI {
class ImageRep;
}

// Enhances image in place and returns the matched copy; image keeps the
// enhanced pixels. steps must be resolved.
//
// The engine's resource description (resourceDescriptionPath) must read and
// hold its "Version", else the result is none. For page colour types 4 and 5 the engine is
// configured from the last step's enhancement source profile (failure gives
// none); for any other colour type, or when the enhancement itself fails,
// the pixels stay as they were and every step's source becomes that profile,
// so the image is matched from its real profile instead of the working space.
// None (after raising 0x4000000 unless a code is already set) on failure.
std::unique_ptr<CI::ImageRep> ApplyEnhancedMatchSteps(CI::ImageRep& image, MatchStepList steps,
                                                      const std::string& imagePath,
                                                      int pageColorType,
                                                      const std::string& resourceDescriptionPath);
