/*
 * Builds colour-matching steps for display preview, soft proof and print preparation, and appends
 * them to a caller's list. Each step names a source and a destination profile, either by path or
 * by standard kind, with an intent and a black point flag; builders fill in only what they know,
 * and an empty path stands for the standard profile of the step's kind. ResolveSteps then fills
 * those paths from the installed standard profiles and checks that every file opens for reading,
 * committing the list only when all steps pass.
 */
#include "engine/color/ColorMatchManager.h"

#include "engine/core/ErrorDetail.h"
#include "platform/files/OwnedFile.h"

namespace {

MatchStep MakeStep(const std::string& sourcePath, StandardProfileKind sourceKind,
                   const std::string& destinationPath, StandardProfileKind destinationKind,
                   int intent, bool blackPointCompensation) {
  MatchStep step;
  step.sourcePath = sourcePath;
  step.sourceKind = sourceKind;
  step.destinationPath = destinationPath;
  step.destinationKind = destinationKind;
  step.intent = intent;
  step.blackPointCompensation = blackPointCompensation;
  return step;
}

// The step into sRGB (intent 0) or, without sRGB matching, into the
// display's profile with relative colorimetric intent.
void SetPreviewDestination(MatchStep& step, bool srgbMatching) {
  // A cleared path makes ResolveSteps pick the standard profile of the chosen kind.
  step.destinationPath.clear();
  step.destinationKind = srgbMatching ? kStandardProfileSRGB : kStandardProfileDisplay;
  step.intent = srgbMatching ? 0 : 2;
}

// Only opening is tried; the file's contents are not checked.
bool CanRead(const std::string& path) { return platform::OpenOwnedFile(path, "rb") != nullptr; }

// Fills in the standard profile of the kind when no path is given; false,
// with the reason, when no readable profile results.
bool ResolveOne(std::string& path, StandardProfileKind kind, std::string& failure) {
  // An explicit path is kept as given and only checked for reading; an empty one is filled in
  // place, so the step carries the resolved path afterwards. Example: an empty sourcePath of kind
  // sRGB becomes the installed sRGB profile's path.
  if (path.empty() && !ICMProfile().GetStandardProfilePath(kind, path)) {
    failure = "no standard profile of kind " + std::to_string(kind) +
              " (0 sRGB, 1 Adobe RGB, 5 display) is installed or generated";
    return false;
  }
  if (!CanRead(path)) {
    failure = "the profile " + path + " cannot be read";
    return false;
  }
  return true;
}

}  // namespace

bool ColorMatchManager::AddDisplayStep(MatchStepList& steps, const std::string& imageProfilePath,
                                       int directIntent, bool srgbMatching) const {
  MatchStep step;
  // Direct intent 1 or 2 ignores the image profile; any other value uses it. The method returns
  // true unless push_back throws.
  if (directIntent == 1) {
    step.sourceKind = kStandardProfileSRGB;
  } else if (directIntent == 2) {
    step.sourceKind = kStandardProfileAdobeRGB;
  } else {
    step.sourcePath = imageProfilePath;  // empty: sRGB
    step.sourceKind = kStandardProfileSRGB;
  }
  SetPreviewDestination(step, srgbMatching);
  steps.push_back(step);
  return true;
}

bool ColorMatchManager::AddProofSteps(MatchStepList& steps, const std::string& imageProfilePath,
                                      const std::string& outputProfilePath, int intent,
                                      bool srgbMatching, bool blackPointCompensation) const {
  // Without an output profile nothing is appended and false is returned.
  if (outputProfilePath.empty()) return false;
  MatchStep toOutput = MakeStep(imageProfilePath, kStandardProfileSRGB, outputProfilePath,
                                kStandardProfileOther, intent, blackPointCompensation);
  MatchStep toScreen =
      MakeStep(outputProfilePath, kStandardProfileOther, {}, kStandardProfileSRGB, 0, false);
  SetPreviewDestination(toScreen, srgbMatching);
  // Once room for both is reserved, neither push below reallocates; a bad_alloc can come only from
  // reserve, before anything is added.
  steps.reserve(steps.size() + 2);  // both steps or neither
  steps.push_back(std::move(toOutput));
  steps.push_back(std::move(toScreen));
  return true;
}

bool ColorMatchManager::AddToSRGBStep(MatchStepList& steps,
                                      const std::string& imageProfilePath) const {
  // An empty path is no failure: nothing is appended and true is returned.
  if (!imageProfilePath.empty())
    steps.push_back(
        MakeStep(imageProfilePath, kStandardProfileOther, {}, kStandardProfileSRGB, 0, false));
  return true;
}

bool ColorMatchManager::AddPrinterDrivenStep(MatchStepList& steps,
                                             const std::string& imageProfilePath,
                                             int pageProfileKind, int driverColorMode,
                                             bool printerInAdobeRGB) const {
  StandardProfileKind kind = kStandardProfileUnreadable;
  // Failing to identify the image profile is the only false result; identification sets kind.
  if (!ICMProfile().IdentifyStandardProfile(imageProfilePath, kind)) return false;
  // Tests in order: an Adobe RGB image on a printer not in Adobe RGB converts to sRGB; any
  // non-standard profile converts to the printer's space; otherwise a display page profile in
  // driver colour mode 1 converts sRGB to Adobe RGB. Example: an sRGB image, printerInAdobeRGB
  // false, colour mode 0 appends nothing and returns true.
  if (kind == kStandardProfileAdobeRGB && !printerInAdobeRGB) {
    steps.push_back(
        MakeStep(imageProfilePath, kStandardProfileAdobeRGB, {}, kStandardProfileSRGB, 0, false));
  } else if (kind == kStandardProfileOther) {
    steps.push_back(MakeStep(imageProfilePath, kStandardProfileOther, {},
                             printerInAdobeRGB ? kStandardProfileAdobeRGB : kStandardProfileSRGB, 0,
                             false));
  } else if (pageProfileKind == kStandardProfileDisplay && driverColorMode == 1) {
    steps.push_back(
        MakeStep(imageProfilePath, kStandardProfileSRGB, {}, kStandardProfileAdobeRGB, 0, false));
  }
  return true;
}

bool ColorMatchManager::AddProfileStep(MatchStepList& steps, const std::string& imageProfilePath,
                                       const std::string& outputProfilePath, int intent,
                                       bool blackPointCompensation) const {
  if (outputProfilePath.empty()) return false;
  // An empty image path keeps source kind sRGB, so ResolveSteps supplies the sRGB profile.
  steps.push_back(MakeStep(imageProfilePath, kStandardProfileSRGB, outputProfilePath,
                           kStandardProfileOther, intent, blackPointCompensation));
  return true;
}

bool ColorMatchManager::AddEnhancedDisplayStep(MatchStepList& steps,
                                               const std::string& imageProfilePath,
                                               bool srgbMatching) const {
  if (imageProfilePath.empty()) return false;
  // The step's own source path stays empty and resolves to Adobe RGB; the image profile travels in
  // enhancementSourcePath, which ResolveSteps neither fills nor checks.
  MatchStep step = MakeStep({}, kStandardProfileAdobeRGB, {}, kStandardProfileSRGB, 0, false);
  step.enhancementSourcePath = imageProfilePath;
  SetPreviewDestination(step, srgbMatching);
  steps.push_back(step);
  return true;
}

bool ColorMatchManager::AddEnhancedPrintStep(MatchStepList& steps,
                                             const std::string& imageProfilePath) const {
  ICMProfile icm;
  StandardProfileKind kind = kStandardProfileUnreadable;
  if (!icm.IdentifyStandardProfile(imageProfilePath, kind)) return false;
  MatchStep step = MakeStep({}, kStandardProfileAdobeRGB, {}, kStandardProfileAdobeRGB, 0, false);
  step.enhancementSourcePath = imageProfilePath;
  // If the image path is empty, the sRGB standard path is used instead; when none can be found,
  // nothing is appended and false is returned.
  if (step.enhancementSourcePath.empty() &&
      !icm.GetStandardProfilePath(kStandardProfileSRGB, step.enhancementSourcePath))
    return false;
  steps.push_back(step);
  return true;
}

bool ColorMatchManager::ResolveSteps(MatchStepList& steps) const {
  // Paths are filled in place on a copy, so the caller's list changes only through the swap after
  // every step has resolved.
  MatchStepList resolved = steps;
  for (MatchStep& step : resolved) {
    std::string failure;
    if (!ResolveOne(step.sourcePath, step.sourceKind, failure) ||
        !ResolveOne(step.destinationPath, step.destinationKind, failure)) {
      // The first failing step stops the loop; the reason names the kind with no profile or the
      // file that could not be read.
      RaiseErrorDetail(ErrorCode::kProfileMissing, "colour matching: " + failure);
      return false;
    }
  }
  steps.swap(resolved);
  return true;
}
