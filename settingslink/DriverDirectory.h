// Where the printer driver's settings module is installed.
#pragma once

#include <string>

#include "settingslink/SettingsLinkExport.h"

// The driver directory: $QUILLOT_DRIVER_DIR; else $QUILLOT_DATA_DIR/drivers;
// else the engine's data folder (beside the program, then the build tree's)
// when it holds the module; else the install prefix's driver folder.
SETTINGSLINK_API std::string VexDriverDirectory();

// <driver directory>/3/<module file name>; empty when the directory is
// unknown or the path would exceed kVexMaxModulePath characters (UTF-16
// code units, not UTF-8 bytes; a cut path would name a different file).
SETTINGSLINK_API std::string VexModulePath();

inline constexpr std::size_t kVexMaxModulePath = 260;
