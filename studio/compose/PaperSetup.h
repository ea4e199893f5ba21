// The paper a page is composed for, as the printer catalogue resolved it:
// the result document of CreatePrintSettingList at 360 units per inch
// (sheet size, unprintable margins, border type, user-defined size limits,
// the media's printer profile and the colour modes the printer offers).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "studio/compose/Intent.h"

namespace studio {

struct ColorModeSupport {
  bool color = false;
  bool gray = false;
  bool toned = false;
  bool managed = false;
  bool enhance = false;
  bool vivid = false;
  bool Offers(ColorMode mode) const;
};

struct PaperSetup {
  // The sheet in portrait orientation and the printer's unprintable margins
  // on it (all 0 on borderless paper), page units.
  double width = 0;
  double height = 0;
  double marginLeft = 0;
  double marginTop = 0;
  double marginRight = 0;
  double marginBottom = 0;
  bool borderless = false;
  bool roll = false;
  // User-defined paper limits (0 when the printer takes none).
  double userMinWidth = 0;
  double userMaxWidth = 0;
  double userMinHeight = 0;
  double userMaxHeight = 0;
  std::string mediaProfilePath;  // the media's printer profile
  std::string printerName;
  std::string paperName;
  std::string mediaName;
  ColorModeSupport modes;

  double PrintableWidth() const { return width - marginLeft - marginRight; }
  double PrintableHeight() const { return height - marginTop - marginBottom; }
};

// Reads the catalogue's result document. False with a message when a part
// the composer needs is missing or unusable.
bool ReadPaperSetup(const nlohmann::json& settingsResult, PaperSetup& paper, std::string& error);

// Whether a user-defined paper of width x height (page units, portrait)
// fits the printer's limits for it; false with a message ("the photograph
// needs 1300.0 mm of paper but this roll takes at most 1117.6 mm ...").
bool CheckUserPaper(double width, double height, const PaperSetup& limits, std::string& error);

// "gray", "toned", ... as the command line and the server name the modes.
const char* ColorModeName(ColorMode mode);
bool ParseColorMode(const std::string& text, ColorMode& mode);

}  // namespace studio
