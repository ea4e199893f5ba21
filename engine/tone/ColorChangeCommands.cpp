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

int32_t Fail() {
  RaiseErrorDetail(ErrorCode::kColorMatching);
  return -1;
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
    if (element.Parse(text) != 0 || !element.IsObjectRoot()) return std::nullopt;
    const double value = element.GetNumber(JKEY_CONVERT_SRC_COLOR);
    const double whole = std::isfinite(value) ? std::trunc(value) : 0.0;
    // Names beyond the 64-bit range are clamped; such values are not colours.
    const double clamped = std::fmax(-9.2e18, std::fmin(9.2e18, whole));
    colors.push_back({std::to_string(static_cast<int64_t>(clamped)), ColorValue::FromNumber(value)});
  }
  return colors;
}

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
  JsonParameter map;
  for (std::size_t i = 0; i < colors.size() && i < converted.size(); ++i)
    map.AddNumber(colors[i].name, converted[i]);
  doc = JsonParameter();
  doc.AddDocument(JKEY_CONVERT_DST_COLOR_INFO, map);
}

int32_t SaveOrFail(const JsonParameter& doc, const CI::ImageRep* image) {
  return SaveResultImage(doc, image) == 0 ? 0 : Fail();
}

// Display matching (proof clear) or soft proofing of one image.
int32_t MatchAndSave(const JsonParameter& doc, const MatchStepList& steps, const CI::ImageRep& image) {
  std::unique_ptr<CI::ImageRep> matched = image.ApplyMatchSteps(steps);
  if (!matched) return Fail();
  return SaveOrFail(doc, matched.get());
}

// The shared tail of the two matching GetApplied commands.
int32_t AnswerMatchedColors(JsonParameter& doc, const std::string& outputProfile, int intent,
                            int directIntent, bool srgbMatching, bool blackPoint) {
  const std::optional<std::vector<SourceColor>> colors = ReadSourceColors(doc);
  if (!colors) return Fail();
  MatchStepList steps;
  if (!BuildColorMatchSteps(steps, outputProfile, intent, false, directIntent, true, srgbMatching,
                            blackPoint))
    return Fail();
  // An empty list makes an image without pixels, which cannot be matched.
  if (colors->empty()) return Fail();
  const std::optional<std::vector<uint32_t>> matched = MatchColorsWithSteps(ValuesOf(*colors), steps);
  if (!matched) return Fail();
  AnswerMap(doc, *colors, *matched);
  return 0;
}

}  // namespace

int32_t UpdateGrayscaleCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceImage(doc, kGraySource);
  if (!image) return Fail();
  return SaveOrFail(doc, image.get());
}

int32_t UpdateTONRCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceImage(doc, kTONRSource);
  if (!image || ApplyTONR(doc, *image) != 0) return Fail();
  return SaveOrFail(doc, image.get());
}

int32_t UpdateDirectColorCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceImage(doc, kColorSource);
  if (!image) return Fail();
  const std::optional<std::string> profile = GetSourceProfilePath(doc);
  if (!profile) return Fail();
  const ColorMatchManager manager;
  MatchStepList steps;
  if (!manager.AddDisplayStep(steps, *profile, doc.GetInt(JKEY_DIRECT_INTENT),
                              OptionalFlag(doc, JKEY_SRGB_MATCHING)) ||
      !manager.ResolveSteps(steps))
    return Fail();
  return MatchAndSave(doc, steps, *image);
}

int32_t UpdateCMMCallback(IPublicFunction&, JsonParameter& doc) {
  const std::unique_ptr<CI::ImageRep> image = LoadSourceImage(doc, kColorSource);
  if (!image) return Fail();
  const std::optional<std::string> profile = GetSourceProfilePath(doc);
  if (!profile) return Fail();
  const ColorMatchManager manager;
  MatchStepList steps;
  if (!manager.AddProofSteps(steps, *profile, doc.GetString(JKEY_CM_OUT_PROFILE_PATH),
                             doc.GetInt(JKEY_CM_RENDERING_INTENT),
                             OptionalFlag(doc, JKEY_SRGB_MATCHING),
                             OptionalFlag(doc, JKEY_CM_BLACKPOINTREVISION)) ||
      !manager.ResolveSteps(steps))
    return Fail();
  return MatchAndSave(doc, steps, *image);
}

int32_t UpdateVibrantCallback(IPublicFunction&, JsonParameter& doc) {
  const int colorType = doc.GetInt(JKEY_PAGE_COLOR_TYPE);
  const std::unique_ptr<CI::ImageRep> image = LoadSourceImage(doc, colorType);
  if (!image) return Fail();
  const std::optional<std::string> profile = GetSourceProfilePath(doc);
  if (!profile) return Fail();
  const ColorMatchManager manager;
  MatchStepList steps;
  if (!manager.AddEnhancedDisplayStep(steps, *profile, OptionalFlag(doc, JKEY_SRGB_MATCHING)) ||
      !manager.ResolveSteps(steps))
    return Fail();
  const std::string resource = QENResourceFilePathFor(doc.GetString(JKEY_EXIF_JSON_PATH),
                                                      doc.GetString(JKEY_PRINTER_QUEUE_NAME));
  const std::unique_ptr<CI::ImageRep> enhanced = ApplyEnhancedMatchSteps(
      *image, steps, doc.GetString(JKEY_ORIGINAL_IMAGE_PATH), colorType, resource);
  if (!enhanced) return Fail();
  return SaveOrFail(doc, enhanced.get());
}

int32_t GetAppliedGrayScaleCallback(IPublicFunction&, JsonParameter& doc) {
  const std::optional<std::vector<SourceColor>> colors = ReadSourceColors(doc);
  if (!colors) return Fail();
  std::vector<uint32_t> grays;
  grays.reserve(colors->size());
  for (const SourceColor& c : *colors) grays.push_back(ColorValue::Gray(c.color) * 0x010101u);
  AnswerMap(doc, *colors, grays);
  return 0;
}

int32_t GetAppliedTONRColorCallback(IPublicFunction&, JsonParameter& doc) {
  const std::optional<std::vector<SourceColor>> colors = ReadSourceColors(doc);
  if (!colors) return Fail();
  const std::optional<std::vector<uint32_t>> converted = ConvertColorsTONR(doc, ValuesOf(*colors));
  if (!converted) return Fail();
  AnswerMap(doc, *colors, *converted);
  // Nothing converted counts as a failure, answered with the empty map.
  return colors->empty() ? Fail() : 0;
}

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
