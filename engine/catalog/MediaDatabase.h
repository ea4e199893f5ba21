// The process-wide catalogue state: the loaded printer-list cache, the
// loaded media cache of one printer (PRN_<printer>_IK_<ink set>.json), and
// the resolution state that setting resolution leaves for later commands and
// the print job.
//
// Locking: every member is reached through the methods below, which take the
// database's lock, so a synchronous command (colour preview, page reading)
// never sees the state half-written by a CreatePrintSettingList running on
// the worker thread. Resolution works on a copy and publishes it whole.
//
// A fresh engine process that never ran CreatePrintSettingList loads what a
// job needs with LoadPrinterForJob (PrintJobCatalog.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/JsonParameter.h"
#include "settingslink/VexTypes.h"

struct IdName {
  int32_t id = 0;
  std::string name;
};

// Page geometry in 1/360 inch (rounded), from PageSizeInfo.
struct PageGeometry {
  int32_t paperWidth = 0, paperHeight = 0;
  int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  bool hasVirtual = false;
  int32_t virtualWidth = 0, virtualHeight = 0, virtualOffsetX = 0, virtualOffsetY = 0;
};

// Colour-mode flags in the order the result lists them.
struct ColorModeFlags {
  bool direct = false, gray = false, tonr = false, cmm = false, film = false, vibrant = false;
};

struct ResolutionState {
  bool valid = false;     // set by a load; resolution keeps it
  std::string printerID;  // the printer the state belongs to
  int32_t media = 0, baseMedia = 0, paperSize = 0;
  int64_t packedSource = 0;  // paper source * 65536 + feed source, or a plain source
  int32_t color = 1, quality = 0;
  std::string qualityName;
  int32_t overcoat = 0, glossSmooth = 0, bottomSmooth = 0, appPriority = 0;
  int32_t border = 0;         // non-zero: borderless in force
  int32_t driverSource = -1;  // unpacked driver paper source (borderless/expanded variant)
  bool expanded = false;      // driver source is an expanded variant
  double userWidth = 0, userHeight = 0;  // 1/360 inch, user-defined size
  std::string userSizeKey;               // "256_W_H" when a user size is in force
  int32_t customMaxWidth = 0, customMaxHeight = 0, customMinWidth = 0, customMinHeight = 0;
  VEX_DATAINFW lastSettings{};
  bool hasLastSettings = false;
  std::vector<IdName> mediaList, paperSizeList, paperSourceList, qualityList, overcoatList,
      glossList, bottomList;
  std::vector<int32_t> rollWidths;
  ColorModeFlags flags;
  PageGeometry geometry;
};

class MediaDatabase {
 public:
  static MediaDatabase& Instance();  // created on first use
  static bool Exists();

  // Printer-list cache.
  bool PrinterListLoaded() const;
  void SetPrinterListCache(const JsonParameter& cache);  // sets the loaded flag
  JsonParameter PrinterListCache() const;

  // Media cache.
  bool MediaLoaded() const;
  std::string MediaCachePath() const;
  std::string MediaPrinterID() const;
  // The loaded document, shared and never changed (a load replaces it).
  std::shared_ptr<const JsonParameter> MediaCache() const;
  void SetMediaCache(const JsonParameter& cache, const std::string& path,
                     const std::string& printerID);
  void ClearMedia();
  bool HasPageSizeKey(const std::string& key) const;

  // Resolution state.
  ResolutionState Resolution() const;
  void PublishResolution(const ResolutionState& state);

  // Driver-data folder of the loaded catalogue.
  std::string Folder() const;
  void SetFolder(const std::string& folder);

 private:
  MediaDatabase() = default;
  mutable std::mutex lock_;
  bool printerListLoaded_ = false;
  JsonParameter printerList_;
  bool mediaLoaded_ = false;
  std::shared_ptr<const JsonParameter> media_;
  std::string mediaPath_, mediaPrinter_, folder_;
  ResolutionState state_;
};
