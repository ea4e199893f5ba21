// The names of the engine's fixed command table and which of them run as
// background jobs, in table order. Header-only, so that the command-line
// client knows the commands without linking the engine; the table in
// CommandTable.cpp is checked against this list when it is compiled.
#pragma once

#include <string_view>

namespace commandnames {

struct Command {
  std::string_view name;
  bool backgroundJob;
};

inline constexpr Command kCommands[] = {
    {"DecodeImage", false},
    {"CreateBlurImage", false},
    {"ImageTypes", false},
    {"UpdateTONR", false},
    {"UpdateGrayscale", false},
    {"UpdateDirectColor", false},
    {"UpdateCMM", false},
    {"UpdateVibrant", false},
    {"GetAppliedGrayScale", false},
    {"GetAppliedTONRColor", false},
    {"GetAppliedMatchingColor", false},
    {"GetAppliedVibrantColor", false},
    {"CreateThumbnail", false},
    {"CreatePrintSettingList", true},
    {"GetMediaParam", false},
    {"LaunchMediaInstaller", false},
    {"CheckMediaUpdate", false},
    {"LaunchExternalApplication", false},
    {"CreateProfileList", false},
    {"PrintPage", true},
    {"ProgressForPrintSettings", false},
    {"ProgressForPrintPage", false},
};

// Whether the engine knows the name (compared byte for byte, as it does).
constexpr bool IsCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return true;
  }
  return false;
}

}  // namespace commandnames
