/*
 * Turns the printer catalogue's result document into a PaperSetup, checks a user-defined paper
 * size against its limits, and maps colour modes to names and back. ReadPaperSetup reads every
 * field through the small Number, Flag and Text readers. These fall back to 0, false or an empty
 * string when a key is missing or holds another type, so an absent value becomes a default rather
 * than an exception. Sizes and margins are validated before anything else is read. CheckUserPaper
 * relies on the user limits that this reader leaves at 0 when the document gives none.
 */
#include "studio/compose/PaperSetup.h"

#include <cmath>
#include <cstdio>

#include "engine/core/JsonKeys.h"

namespace studio {
namespace {

double Number(const nlohmann::json& object, const char* key, double fallback = 0) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// A flag may be a JSON boolean or a number, and any nonzero number counts as set; a string or a
// missing key counts as false.
bool Flag(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && it->get<double>() != 0;
}

std::string Text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The name of the list entry whose id is the current value.
std::string NameInList(const nlohmann::json& set, const char* listKey, const char* idKey) {
  // The current id falls back to -1 and each entry's id to -2, so a missing current id never
  // matches an entry that lacks an id. The first matching entry wins, and no match gives an empty
  // name.
  const auto list = set.find(listKey);
  const double id = Number(set, idKey, -1);
  if (list == set.end() || !list->is_array()) return {};
  for (const auto& entry : *list) {
    if (entry.is_object() && Number(entry, JKEY_PRINTER_ID, -2) == id) {
      return Text(entry, JKEY_PRINTER_NAME);
    }
  }
  return {};
}

// Converts page units to millimetres for messages, at 360 per inch: 360 units gives "25.4 mm".
std::string Mm(double units) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", units * 25.4 / 360.0);
  return text;
}

}  // namespace

bool CheckUserPaper(double width, double height, const PaperSetup& limits, std::string& error) {
  // Written as !(x > 0) so that a NaN limit is refused as well as 0. The limits stay 0 when the
  // settings had no user-defined block, which makes every user size refused here.
  if (!(limits.userMaxWidth > 0) || !(limits.userMaxHeight > 0)) {
    error = "this printer and paper source take no user-defined paper size";
    return false;
  }
  if (!std::isfinite(width) || !std::isfinite(height)) {
    error = "the paper size is not a number";
    return false;
  }
  const char* what = limits.roll ? "this roll" : "this printer";
  // Half a unit of slack on each side absorbs rounding: with a maximum width of 4000, a width of
  // 4000.4 passes and 4000.6 is refused. The minimum check below uses the same slack.
  if (width > limits.userMaxWidth + 0.5 || height > limits.userMaxHeight + 0.5) {
    error = "the page needs " + Mm(width) + " x " + Mm(height) + " of paper but " + what +
            " takes at most " + Mm(limits.userMaxWidth) + " x " + Mm(limits.userMaxHeight);
    return false;
  }
  if (width < limits.userMinWidth - 0.5 || height < limits.userMinHeight - 0.5) {
    error = "the page of " + Mm(width) + " x " + Mm(height) + " is smaller than the " +
            Mm(limits.userMinWidth) + " x " + Mm(limits.userMinHeight) + " " + what +
            " takes at least";
    return false;
  }
  return true;
}

bool ColorModeSupport::Offers(ColorMode mode) const {
  switch (mode) {
    case ColorMode::kColor: return color;
    case ColorMode::kManaged: return managed;
    case ColorMode::kGray: return gray;
    case ColorMode::kToned: return toned;
    case ColorMode::kEnhance: return enhance;
    case ColorMode::kVivid: return vivid;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

const char* ColorModeName(ColorMode mode) {
  switch (mode) {
    case ColorMode::kColor: return "color";
    case ColorMode::kManaged: return "managed";
    case ColorMode::kGray: return "gray";
    case ColorMode::kToned: return "toned";
    case ColorMode::kEnhance: return "enhance";
    case ColorMode::kVivid: return "vivid";
  }
  // Any value outside the enumerators is named as the plain colour mode.
  return "color";
}

bool ParseColorMode(const std::string& text, ColorMode& mode) {
  static constexpr ColorMode kAll[] = {ColorMode::kColor, ColorMode::kManaged, ColorMode::kGray,
                                       ColorMode::kToned, ColorMode::kEnhance, ColorMode::kVivid};
  for (ColorMode m : kAll) {
    if (text == ColorModeName(m)) {
      mode = m;
      return true;
    }
  }
  // Besides the names ColorModeName gives, the spellings "colour" and "grey" are accepted; every
  // comparison is case-sensitive.
  if (text == "colour") {
    mode = ColorMode::kColor;
    return true;
  }
  if (text == "grey") {
    mode = ColorMode::kGray;
    return true;
  }
  return false;
}

bool ReadPaperSetup(const nlohmann::json& result, PaperSetup& paper, std::string& error) {
  // Reset first so that a refusal leaves no field from an earlier read behind.
  paper = PaperSetup();
  if (!result.is_object()) {
    error = "the printer settings are not a JSON object";
    return false;
  }
  const auto info = result.find(JKEY_PRINTER_PAPERINFO);
  const auto set = result.find(JKEY_PRINTER_CURRENTSET);
  if (info == result.end() || !info->is_object() || set == result.end() || !set->is_object()) {
    error = "the printer settings name no paper (no paper information or current settings)";
    return false;
  }
  paper.width = Number(*info, JKEY_PRINTER_PAPER_WIDTH);
  paper.height = Number(*info, JKEY_PRINTER_PAPER_HEIGHT);
  paper.marginLeft = Number(*info, JKEY_PRINTER_PAPER_MARGIN_LEFT);
  paper.marginTop = Number(*info, JKEY_PRINTER_PAPER_MARGIN_TOP);
  paper.marginRight = Number(*info, JKEY_PRINTER_PAPER_MARGIN_RIGHT);
  paper.marginBottom = Number(*info, JKEY_PRINTER_PAPER_MARGIN_BOTTOM);
  for (double v : {paper.width, paper.height}) {
    // The upper bound rejects absurd sizes before the printable-area arithmetic below.
    if (!std::isfinite(v) || v <= 0 || v > 1e7) {
      error = "the printer settings give no usable paper size";
      return false;
    }
  }
  for (double v : {paper.marginLeft, paper.marginTop, paper.marginRight, paper.marginBottom}) {
    if (!std::isfinite(v) || v < 0) {
      error = "the printer settings give unusable paper margins";
      return false;
    }
  }
  // Runs after both loops, so the margins subtracted here are known to be finite and non-negative.
  if (paper.PrintableWidth() <= 0 || paper.PrintableHeight() <= 0) {
    error = "the paper's margins leave no printable area";
    return false;
  }
  // Any nonzero border type counts as borderless.
  paper.borderless = Number(*set, JKEY_PRINTER_BORDER_TYPE) != 0;
  paper.roll = Flag(*set, JKEY_PRINTER_SUPPORT_ROLLPAPER);
  const auto user = result.find(JKEY_PRINTER_PAPER_USERDEF_INFO);
  if (user != result.end() && user->is_object()) {
    paper.userMinWidth = Number(*user, JKEY_PRINTER_PAPER_USERDEF_MIN_WIDTH);
    paper.userMaxWidth = Number(*user, JKEY_PRINTER_PAPER_USERDEF_MAX_WIDTH);
    paper.userMinHeight = Number(*user, JKEY_PRINTER_PAPER_USERDEF_MIN_HEIGHT);
    paper.userMaxHeight = Number(*user, JKEY_PRINTER_PAPER_USERDEF_MAX_HEIGHT);
  }
  paper.mediaProfilePath = Text(*set, JKEY_ICC_PROFILE_PATH);
  paper.printerName = Text(*set, JKEY_PRINTER_PRINTER_NAME);
  paper.paperName = NameInList(*set, JKEY_PRINTER_PAPER_SIZE_LIST, JKEY_PRINTER_PAPER_SIZE_ID);
  paper.mediaName = NameInList(*set, JKEY_PRINTER_MEDIA_LIST, JKEY_PRINTER_MEDIA_ID);
  const auto inks = result.find(JKEY_COLORSETTING_INK_LIST);
  // Without an ink list every mode stays false, so ColorModeSupport::Offers refuses all of them.
  if (inks != result.end() && inks->is_object()) {
    paper.modes.color = Flag(*inks, JKEY_COLORSETTING_INK_DIRECT);
    paper.modes.gray = Flag(*inks, JKEY_COLORSETTING_INK_GRAY);
    paper.modes.toned = Flag(*inks, JKEY_COLORSETTING_INK_TONR);
    paper.modes.managed = Flag(*inks, JKEY_COLORSETTING_INK_CMM);
    paper.modes.enhance = Flag(*inks, JKEY_COLORSETTING_INK_FILM);
    paper.modes.vivid = Flag(*inks, JKEY_COLORSETTING_INK_VIBRANT);
  }
  return true;
}

}  // namespace studio
