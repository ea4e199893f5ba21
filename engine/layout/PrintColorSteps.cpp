/*
 * Chooses one colour-matching step by the page's colour type, adds it to the list and then
 * resolves the whole list.
 */
#include "engine/layout/PrintColorSteps.h"

#include "engine/color/ColorMatchManager.h"

bool BuildPrintMatchSteps(const ColorSettings& settings, const ColorMatchInfo& match,
                          MatchStepList& steps) {
  ColorMatchManager manager;
  bool built = false;
  switch (settings.colorType) {
    case PageColorType::kGrayscale:
    // Gray and toned pages both match only to sRGB.
    case PageColorType::kTONR: built = manager.AddToSRGBStep(steps, match.imageProfilePath); break;
    case PageColorType::kDriverManaged:
      built = manager.AddPrinterDrivenStep(steps, match.imageProfilePath, settings.pageProfileKind,
                                           settings.driverColorMode, settings.printerInAdobeRGB);
      break;
    case PageColorType::kProfileManaged:
      built = manager.AddProfileStep(steps, match.imageProfilePath, match.outputProfilePath,
                                     match.intent, match.blackPointCompensation);
      break;
    case PageColorType::kEnhancedFirst:
    case PageColorType::kEnhancedSecond:
      built = manager.AddEnhancedPrintStep(steps, match.imageProfilePath);
      break;
    default: return false;
  }
  // ResolveSteps runs only when the step was added, so a step that failed to build never reaches
  // resolution.
  return built && manager.ResolveSteps(steps);
}
