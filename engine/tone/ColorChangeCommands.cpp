/*
 * Implements the colour-change commands the front end calls on photographs and on single colours.
 * The Update commands load a photograph's source for a colour type, may build and resolve matching
 * steps, then apply those steps or a TONR or enhancement pass and save the result image. The
 * GetApplied commands read a list of source colours, convert them, and replace the request with a
 * map from each colour's decimal name to its converted value. Failures found in this file go
 * through Fail, which raises a code with a reason and returns -1.
 */
#include "engine/tone/ColorChangeCommands.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/QENResourcePath.h"
#include "engine/color/ColorMatchManager.h"
#include "engine/core/CommandTable.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/image/ImageRep.h"
#include "engine/tone/ColorChangeHelpers.h"
#include "engine/tone/ImageRepEnhancement.h"
#include "engine/tone/TONRApply.h"

namespace {

// Raises the colour matching code with the reason and returns -1, so callers can return its result
// directly.
int32_t Fail(const std::string& reason) {
  RaiseErrorDetail(ErrorCode::kColorMatching, reason);
  return -1;
}

// The photograph's raw file for the colour type; none after raising the
// code with the reason.
std::unique_ptr<CI::ImageRep> LoadSourceOrFail(const JsonParameter& doc, int colorType) {
  std::string failure;
  std::unique_ptr<CI::ImageRep> image = LoadSourceImage(doc, colorType, &failure);
  if (!image) Fail(failure);
  return image;
}

// Steps built and resolved; false after raising a code with its reason.
bool StepsReady(bool added, const ColorMatchManager& manager, MatchStepList& steps) {
  if (!added) {
    Fail("the colour matching steps cannot be built");
    return false;
  }
  return manager.ResolveSteps(steps);  // raises the missing profile's code
}

// Colour types of JKEY_PAGE_COLOR_TYPE used by the fixed-source commands.
constexpr int kColorSource = 0;
constexpr int kGraySource = 1;
constexpr int kTONRSource = 2;

// A source colour as the front end sent it: the member name of its result
// is the decimal text of that number, the colour its low 24 bits.
struct SourceColor {
  std::string name;
  uint32_t color = 0;
};

// The elements of JKEY_CONVERT_SRC_COLOR_LIST; none when one does not parse.
std::optional<std::vector<SourceColor>> ReadSourceColors(const JsonParameter& doc) {
  std::vector<SourceColor> colors;
  for (const std::string& text : doc.GetConvertSrcColorList()) {
    JsonParameter element;
    // A single malformed element fails the whole list, so no partial map is ever answered.
    if (element.Parse(text) != 0 || !element.IsObjectRoot()) return std::nullopt;
    const double value = element.GetNumber(JKEY_CONVERT_SRC_COLOR);
    // Infinities and NaN get the name 0. The name is the truncated number, so 255.7 is named
    // "255", while its colour is taken from the unrounded value.
    const double whole = std::isfinite(value) ? std::trunc(value) : 0.0;
    // Names beyond the 64-bit range are clamped; such values are not colours.
    const double clamped = std::fmax(-9.2e18, std::fmin(9.2e18, whole));
    colors.push_back(
        {std::to_string(static_cast<int64_t>(clamped)), ColorValue::FromNumber(value)});
  }
  return colors;
}

// Keeps list order, so index i of a conversion result lines up with element i of the colour list.
std::vector<uint32_t> ValuesOf(const std::vector<SourceColor>& colors) {
  std::vector<uint32_t> values;
  values.reserve(colors.size());
  for (const SourceColor& c : colors) values.push_back(c.color);
  return values;
}

// Replaces the request by the map alone; a colour listed twice keeps its
// first result.
void AnswerMap(JsonParameter& doc, const std::vector<SourceColor>& colors,
               const std::vector<uint32_t>& converted) {
  // Pairs stop at the shorter of the two lists, so a short result list leaves the later colours
  // out of the map.
  JsonParameter map;
  for (std::size_t i = 0; i < colors.size() && i < converted.size(); ++i)
    map.AddNumber(colors[i].name, converted[i]);
  // The request document is reset, so the answer holds only JKEY_CONVERT_DST_COLOR_INFO.
  doc = JsonParameter();
  doc.AddDocument(JKEY_CONVERT_DST_COLOR_INFO, map);
}

// Returns 0 when the save succeeds; otherwise it raises the save's reason through Fail.
int32_t SaveOrFail(const JsonParameter& doc, const CI::ImageRep* image) {
  std::string failure;
  return SaveResultImage(doc, image, &failure) == 0 ? 0 : Fail(failure);
}

// Display matching (proof clear) or soft proofing of one image.
int32_t MatchAndSave(const JsonParameter& doc, const MatchStepList& steps,
                     const CI::ImageRep& image) {
  // ApplyMatchSteps returns a new image owned here; only that matched copy is saved, not the
  // loaded source.
  std::unique_ptr<CI::ImageRep> matched = image.ApplyMatchSteps(steps);
  if (!matched) return -1;  // raised with its reason
  return SaveOrFail(doc, matched.get());
}

constexpr char kBadColorList[] =
    "JKEY_CONVERT_SRC_COLOR_LIST holds an element that is not a colour document";

// The shared tail of the two matching GetApplied commands.
int32_t AnswerMatchedColors(JsonParameter& doc, const std::string& outputProfile, int intent,
                            int directIntent, bool srgbMatching, bool blackPoint) {
  // The list is parsed before the steps are built, and its emptiness is checked only afterwards,
  // so a bad element or a step failure is reported ahead of an empty list.
  const std::optional<std::vector<SourceColor>> colors = ReadSourceColors(doc);
  if (!colors) return Fail(kBadColorList);
  MatchStepList steps;
  if (!BuildColorMatchSteps(steps, outputProfile, intent, false, directIntent, true, srgbMatching,
                            blackPoint))
    return Fail("the colour matching steps cannot be built");
  // An empty list makes an image without pixels, which cannot be matched.
  if (colors->empty()) return Fail("JKEY_CONVERT_SRC_COLOR_LIST is missing or empty");
  const std::optional<std::vector<uint32_t>> matched =
      MatchColorsWithSteps(ValuesOf(*colors), steps);
  if (!matched) return Fail("the colours cannot be matched");
  AnswerMap(doc, *colors, *matched);
  return 0;
}

}  // namespace

// The gray colour type alone produces the result: the loaded source is saved with no further
// matching.
int32_t UpdateGrayscaleCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceOrFail(doc, kGraySource);
  if (!image) return -1;
  return SaveOrFail(doc, image.get());
}

// The TONR settings are applied in place to the loaded image, which is then saved.
int32_t UpdateTONRCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceOrFail(doc, kTONRSource);
  if (!image) return -1;
  if (ApplyTONR(doc, *image) != 0) {
    return Fail("JKEY_TONR_VALUE is missing or holds settings the TONR conversion refuses");
  }
  return SaveOrFail(doc, image.get());
}

// Display-matches the colour source from its own profile, using the request's direct intent and
// sRGB flag, then saves the matched copy.
int32_t UpdateDirectColorCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceOrFail(doc, kColorSource);
  if (!image) return -1;
  const std::optional<std::string> profile = GetSourceProfilePath(doc);
  if (!profile) return -1;  // raised with its reason
  const ColorMatchManager manager;
  MatchStepList steps;
  const bool added = manager.AddDisplayStep(steps, *profile, doc.GetInt(JKEY_DIRECT_INTENT),
                                            OptionalFlag(doc, JKEY_SRGB_MATCHING));
  if (!StepsReady(added, manager, steps)) return -1;
  return MatchAndSave(doc, steps, *image);
}

// Proofing steps run from the photograph's profile through the output profile, using the request's
// rendering intent and its sRGB and black-point flags. The result is saved in the same way as the
// display match.
int32_t UpdateCMMCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceOrFail(doc, kColorSource);
  if (!image) return -1;
  const std::optional<std::string> profile = GetSourceProfilePath(doc);
  if (!profile) return -1;  // raised with its reason
  const ColorMatchManager manager;
  MatchStepList steps;
  const bool added = manager.AddProofSteps(steps, *profile, doc.GetString(JKEY_CM_OUT_PROFILE_PATH),
                                           doc.GetInt(JKEY_CM_RENDERING_INTENT),
                                           OptionalFlag(doc, JKEY_SRGB_MATCHING),
                                           OptionalFlag(doc, JKEY_CM_BLACKPOINTREVISION));
  if (!StepsReady(added, manager, steps)) return -1;
  return MatchAndSave(doc, steps, *image);
}

// Unlike the other Update commands, this one takes the colour type from the request and loads the
// source for that type. An empty source profile is refused, because the enhanced display step
// needs one. The enhancement also needs a resource file, found from the EXIF path and the queue
// name, and it is given the original image path together with the colour type.
int32_t UpdateVibrantCallback(IPublicFunction&, JsonParameter& doc) {
  const int colorType = doc.GetInt(JKEY_PAGE_COLOR_TYPE);
  const std::unique_ptr<CI::ImageRep> image = LoadSourceOrFail(doc, colorType);
  if (!image) return -1;
  const std::optional<std::string> profile = GetSourceProfilePath(doc);
  if (!profile) return -1;  // raised with its reason
  if (profile->empty()) {
    return Fail("the EXIF document " + doc.GetString(JKEY_EXIF_JSON_PATH) +
                " names no profile (JKEY_EXIF_PROFILE_PATH); the enhanced preview needs one");
  }
  const ColorMatchManager manager;
  MatchStepList steps;
  const bool added =
      manager.AddEnhancedDisplayStep(steps, *profile, OptionalFlag(doc, JKEY_SRGB_MATCHING));
  if (!StepsReady(added, manager, steps)) return -1;
  const std::string resource = QENResourceFilePathFor(doc.GetString(JKEY_EXIF_JSON_PATH),
                                                      doc.GetString(JKEY_PRINTER_QUEUE_NAME));
  if (resource.empty()) {
    return Fail("no enhancement description for the printer '" +
                doc.GetString(JKEY_PRINTER_QUEUE_NAME) +
                "' (JKEY_PRINTER_QUEUE_NAME): it is found in vexStrage/PrinterListCache.json "
                "beside the folder of JKEY_EXIF_JSON_PATH");
  }
  const std::unique_ptr<CI::ImageRep> enhanced = ApplyEnhancedMatchSteps(
      *image, steps, doc.GetString(JKEY_ORIGINAL_IMAGE_PATH), colorType, resource);
  if (!enhanced) return -1;  // raised with its reason
  return SaveOrFail(doc, enhanced.get());
}

// No matching is done here: each gray level is copied into all three 8-bit channels by multiplying
// by 0x010101, so a level of 0x80 answers 0x808080.
int32_t GetAppliedGrayScaleCallback(IPublicFunction&, JsonParameter& doc) {
  const std::optional<std::vector<SourceColor>> colors = ReadSourceColors(doc);
  if (!colors) return Fail(kBadColorList);
  std::vector<uint32_t> grays;
  grays.reserve(colors->size());
  for (const SourceColor& c : *colors) grays.push_back(ColorValue::Gray(c.color) * 0x010101u);
  AnswerMap(doc, *colors, grays);
  return 0;
}

// The whole list is converted in one call, with the request passed in for its TONR settings. A
// refusal answers -1 without replacing the request.
int32_t GetAppliedTONRColorCallback(IPublicFunction&, JsonParameter& doc) {
  const std::optional<std::vector<SourceColor>> colors = ReadSourceColors(doc);
  if (!colors) return Fail(kBadColorList);
  const std::optional<std::vector<uint32_t>> converted = ConvertColorsTONR(doc, ValuesOf(*colors));
  if (!converted) {
    return Fail("JKEY_TONR_VALUE is missing or holds settings the TONR conversion refuses");
  }
  AnswerMap(doc, *colors, *converted);
  // Nothing converted counts as a failure, answered with the empty map.
  return colors->empty() ? Fail("JKEY_CONVERT_SRC_COLOR_LIST is missing or empty") : 0;
}

// The output profile and rendering intent are used only when both are present; otherwise the
// profile stays empty and the intent is -1. A missing direct intent reads as 0.
int32_t GetAppliedMatchingColorCallback(IPublicFunction&, JsonParameter& doc) {
  std::string outputProfile;
  int intent = -1;
  if (doc.Has(JKEY_CM_OUT_PROFILE_PATH) && doc.Has(JKEY_CM_RENDERING_INTENT)) {
    outputProfile = doc.GetString(JKEY_CM_OUT_PROFILE_PATH);
    intent = doc.GetInt(JKEY_CM_RENDERING_INTENT);
  }
  const int directIntent = doc.Has(JKEY_DIRECT_INTENT) ? doc.GetInt(JKEY_DIRECT_INTENT) : 0;
  return AnswerMatchedColors(doc, outputProfile, intent, directIntent,
                             OptionalFlag(doc, JKEY_SRGB_MATCHING),
                             OptionalFlag(doc, JKEY_CM_BLACKPOINTREVISION));
}

int32_t GetAppliedVibrantColorCallback(IPublicFunction&, JsonParameter& doc) {
  // The colours are sRGB and only display-matched: the enhancement works on
  // whole photographs, not on single colours.
  return AnswerMatchedColors(doc, std::string(), 0, 1, OptionalFlag(doc, JKEY_SRGB_MATCHING),
                             false);
}

// Each name is the command text that the command table dispatches to its callback.
void RegisterColorChangeCommands() {
  RegisterCommandCallback("UpdateGrayscale", &UpdateGrayscaleCallback);
  RegisterCommandCallback("UpdateTONR", &UpdateTONRCallback);
  RegisterCommandCallback("UpdateDirectColor", &UpdateDirectColorCallback);
  RegisterCommandCallback("UpdateCMM", &UpdateCMMCallback);
  RegisterCommandCallback("UpdateVibrant", &UpdateVibrantCallback);
  RegisterCommandCallback("GetAppliedGrayScale", &GetAppliedGrayScaleCallback);
  RegisterCommandCallback("GetAppliedTONRColor", &GetAppliedTONRColorCallback);
  RegisterCommandCallback("GetAppliedMatchingColor", &GetAppliedMatchingColorCallback);
  RegisterCommandCallback("GetAppliedVibrantColor", &GetAppliedVibrantColorCallback);
}
