// Builds the step lists of the colour modes (display preview, soft proof,
// print preparation) and resolves them to profile files. Each builder
// appends to the caller's list and returns success; text is UTF-8. Running
// out of memory throws std::bad_alloc and leaves the list as it was.
#pragma once

#include <string>

#include "engine/color/MatchStep.h"

class ColorMatchManager {
 public:
  // Source: sRGB for direct intent 1, Adobe RGB for 2, else the image
  // profile (sRGB when empty). Destination: sRGB intent 0 when srgbMatching,
  // else the display profile with relative colorimetric intent.
  bool AddDisplayStep(MatchStepList& steps, const std::string& imageProfilePath, int directIntent,
                      bool srgbMatching) const;
  // Image -> output profile (intent, black point), then output -> sRGB
  // intent 0 or -> display relative colorimetric; the output path is required.
  bool AddProofSteps(MatchStepList& steps, const std::string& imageProfilePath,
                     const std::string& outputProfilePath, int intent, bool srgbMatching,
                     bool blackPointCompensation) const;
  // Image -> sRGB intent 0 when the path is not empty; nothing otherwise.
  bool AddToSRGBStep(MatchStepList& steps, const std::string& imageProfilePath) const;
  // The printer's working space for driver-managed colour.
  bool AddPrinterDrivenStep(MatchStepList& steps, const std::string& imageProfilePath,
                            int pageProfileKind, int driverColorMode, bool printerInAdobeRGB) const;
  // Image (sRGB when empty) -> output profile; the output path is required.
  bool AddProfileStep(MatchStepList& steps, const std::string& imageProfilePath,
                      const std::string& outputProfilePath, int intent,
                      bool blackPointCompensation) const;
  // Enhanced preview: Adobe RGB -> sRGB or display; the path is required.
  bool AddEnhancedDisplayStep(MatchStepList& steps, const std::string& imageProfilePath,
                              bool srgbMatching) const;
  // Enhanced print: Adobe RGB -> Adobe RGB with the image profile (or the
  // sRGB profile when empty) as enhancement source.
  bool AddEnhancedPrintStep(MatchStepList& steps, const std::string& imageProfilePath) const;
  // Replaces the list by a copy whose empty paths are filled from the
  // standard profiles and whose files all open for reading. On failure the
  // list is unchanged and a missing profile raises error detail 0x8000000.
  bool ResolveSteps(MatchStepList& steps) const;
};
