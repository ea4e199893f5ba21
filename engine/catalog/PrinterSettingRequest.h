// What the front end asks for in JKEY_PRINTER_CURRENTSET, read by
// ParameterConditioner (ParameterConditioner.h) for CreatePrintSettingList
// and the print job. Numbers are doubles as they arrive; each records whether
// its key was present.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// One number of the request and whether its key was present.
struct RequestNumber {
  double value = 0;
  bool present = false;
  void Set(double v) {
    value = v;
    present = true;
  }
  int32_t Int() const;  // rounded half up, saturated to 32 bits
};

class PrinterSettingRequest {
 public:
  std::string queueName;
  RequestNumber media, paperSize, userWidth, userHeight, paperSource, quality;
  std::string qualityName;
  bool hasQualityName = false;
  RequestNumber overcoat, glossSmooth, bottomSmooth, appPriority, copies;
  RequestNumber color;          // colour identifier derived from the page colour type
  RequestNumber pageColorType;  // as requested, kept for the answer
  RequestNumber borderType;     // 0 with border, non-zero borderless, 2 virtual paper
  // A user-defined media (identifier 10000 or more).
  bool hasUserMedia = false;
  RequestNumber baseMedia;
  std::string profilePath, profileName;
  // The nine optional media settings by request key.
  std::map<std::string, double> mediaSettings;
  // Whether the current-settings object had more than one member.
  bool multipleMembers = false;

  void Clear() { *this = PrinterSettingRequest(); }
  // Clears all but the border type.
  void ClearKeepingBorderType() {
    const RequestNumber border = borderType;
    Clear();
    borderType = border;
  }
  bool IsUserDefinedSize() const { return paperSize.present && paperSize.value >= 10000; }
  bool IsUserDefinedMedia() const { return media.present && media.value >= 10000; }
};

// Colour identifier for a page colour type: 0 and 3 -> 1, 1 -> 2, 2 -> 4,
// 4 -> 1010, 5 -> 1015, anything else 1. For the print job, 4 and 5 give 1.
int32_t ColorFromPageColorType(int32_t pageColorType, bool printJob);
// The page colour type answered for a resolved colour; requested is the
// request's type (-1 when absent).
int32_t PageColorTypeFromColor(int32_t color, int32_t requested);
