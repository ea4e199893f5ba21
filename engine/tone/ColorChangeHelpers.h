// Conversions shared by the colour-change commands and page drawing: single
// colours through the monochrome engine or a colour-matching step list,
// thumbnails matched for display or soft-proofed in place, and the loading,
// saving and profile lookups of the preview commands.
//
// Colours are 0xRRGGBB values. Every function reports failure through its
// result and raises no error detail code itself except where stated; the
// commands raise 0x4000000 (unless a profile that cannot be opened has
// already raised 0x8000000).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/color/MatchStep.h"
#include "engine/core/JsonParameter.h"

namespace CI {
class ImageRep;
}

// Colour values of the wire: components are the low 24 bits, read unsigned.
namespace ColorValue {
inline constexpr uint32_t Red(uint32_t color) { return (color >> 16) & 0xFFu; }
inline constexpr uint32_t Green(uint32_t color) { return (color >> 8) & 0xFFu; }
inline constexpr uint32_t Blue(uint32_t color) { return color & 0xFFu; }
// (59 G + 30 R + 11 B) / 100 with integer division: 0..255.
inline constexpr uint32_t Gray(uint32_t color) {
  return (59u * Green(color) + 30u * Red(color) + 11u * Blue(color)) / 100u;
}
inline constexpr uint32_t Make(uint32_t red, uint32_t green, uint32_t blue) {
  return ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}
// A JSON number as a colour: truncated toward zero, then taken modulo 2^32
// so that -1 reads as 0xFFFFFFFF (white) and never as a negative component.
// Not-a-number and infinities read as 0.
uint32_t FromNumber(double value);
}  // namespace ColorValue

// The monochrome conversion of one colour with the settings in the document's
// JKEY_TONR_VALUE: the colour's gray g becomes the ARGB pixel (255, g, g, g),
// converted at its own size 1 x 1 (size keys of the document are not used)
// and put through the display gamma. None when the settings are missing or
// refused.
std::optional<uint32_t> ConvertColorTONR(const JsonParameter& document, uint32_t color);
// The same for many colours in one pass; the result has one value per colour
// in order, or is none.
std::optional<std::vector<uint32_t>> ConvertColorsTONR(const JsonParameter& document,
                                                       const std::vector<uint32_t>& colors);

// One colour, taken as sRGB, through the steps BuildColorMatchSteps builds
// from the other arguments. None when the steps cannot be built or resolved
// (a profile that cannot be opened raises 0x8000000) or the match fails
// (which raises 0x4000000).
std::optional<uint32_t> MatchSingleColor(uint32_t color, const std::string& outputProfilePath,
                                         int intent, bool printerDriven, int directIntent,
                                         bool proof, bool srgbMatching,
                                         bool blackPointCompensation);
// Many colours through resolved steps, as one image of width 1 and one row
// per colour; one value per colour in order, or none.
std::optional<std::vector<uint32_t>> MatchColorsWithSteps(const std::vector<uint32_t>& colors,
                                                          const MatchStepList& steps);
// The same for many colours, as one image of width 1 and one row per colour.
std::optional<std::vector<uint32_t>> MatchColors(const std::vector<uint32_t>& colors,
                                                 const std::string& outputProfilePath, int intent,
                                                 bool printerDriven, int directIntent, bool proof,
                                                 bool srgbMatching, bool blackPointCompensation);

// A page thumbnail (8-bit ARGB) converted in place for display from the
// photograph's profile (the last JKEY_PAGE_IMAGE_LAYOUT_LIST element with a
// JKEY_IMAGE_IMAGE names it through its EXIF document; when that cannot be
// had the profile counts as sRGB and the error detail code is left as it
// was), JKEY_DIRECT_INTENT and the JKEY_PAGE_THUMBNAIL object's optional
// JKEY_SRGB_MATCHING. 0, or -1 after raising 0x4000000.
int32_t MatchThumbnailForDisplay(const JsonParameter& pageDocument, CI::ImageRep& thumbnail);
// As above, soft-proofed through JKEY_CM_OUT_PROFILE_PATH with
// JKEY_CM_RENDERING_INTENT and the optional JKEY_CM_BLACKPOINTREVISION.
int32_t MatchThumbnailForProof(const JsonParameter& pageDocument, CI::ImageRep& thumbnail);

// Step list for colours taken as sRGB. With an output profile: soft proof
// (proof) or the plain conversion to it. Without one: display matching with
// the direct intent (proof) or the printer's working space, Adobe RGB when
// printerDriven. Then resolved. False when a builder or the resolution fails.
bool BuildColorMatchSteps(MatchStepList& steps, const std::string& outputProfilePath, int intent,
                          bool printerDriven, int directIntent, bool proof, bool srgbMatching,
                          bool blackPointCompensation);

// An optional boolean member: its value when present, false when absent.
bool OptionalFlag(const JsonParameter& document, const char* key);

// The raw file a colour type previews: the colour raw file for 0, 3, 4 and
// 5, the gray raw file for 1 and 2, loaded as 8-bit ARGB of the document's
// JKEY_RAW_IMAGE_WIDTH x JKEY_RAW_IMAGE_HEIGHT. None for another colour type,
// a non-positive or overflowing size, or a file whose size is not exactly
// width x height x 4 bytes; failure, when given, then says why.
std::unique_ptr<CI::ImageRep> LoadSourceImage(const JsonParameter& document, int colorType,
                                              std::string* failure = nullptr);
// Writes the image's pixels to JKEY_DST_RAW_IMAGE_PATH through a temporary
// file in the same folder renamed over the destination, so a reader never
// sees a partly written file and a failure leaves the old file in place.
// On -1, failure (when given) says why.
int32_t SaveResultImage(const JsonParameter& document, const CI::ImageRep* image,
                        std::string* failure = nullptr);
// The photograph's profile path from the EXIF document named by
// JKEY_EXIF_JSON_PATH (empty when the photograph has none). None, after
// raising 0x4000000 with the reason, when that document cannot be read.
std::optional<std::string> GetSourceProfilePath(const JsonParameter& document);
