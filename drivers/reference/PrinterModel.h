// The description of one printer model, read from a JSON file of the
// module's models folder. Everything the module answers is derived from it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace refdriver {

struct Margins {  // 0.1 mm; negative = beyond the paper edge (borderless)
  int32_t left = 30, top = 30, right = 30, bottom = 30;
};

struct UserSizeRange {  // 0.1 mm
  int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

struct SourceDef {
  int32_t id = 0;
  std::string name;
  int32_t attributes = 0;         // bit 1 = roll
  int32_t borderlessVariant = 0;  // id of the borderless variant, 0 = none
  int32_t plainSource = 0;        // for a variant: the plain source it belongs to
  bool expansion = false;         // margin expansion offered
  int32_t rollMode = 1;           // settings item 18
  bool enabled = true;
  std::vector<int32_t> sizes;
  std::vector<int32_t> media;  // empty = every media of the ink
  UserSizeRange userSize;
  Margins margins;
  Margins expandedMargins;
};

struct SizeDef {
  int32_t id = 0;
  std::string name;
  int32_t width = 0, height = 0;  // 0.1 mm (0 for the user-defined size)
  std::vector<int32_t> inks;      // empty = every ink
};

struct InkDef {
  int32_t id = 0;
  std::string name;
  std::vector<int32_t> media;
};

struct MediaDef {
  int32_t id = 0;
  std::string name;
  std::string secondName;
  std::string profile;                                // file name below profiles/
  std::map<int32_t, std::vector<int32_t>> qualities;  // ink -> qualities; ink 0 = any
  std::map<int32_t, std::vector<int32_t>> options;    // extension item -> enabled values
  std::vector<int32_t> variants;                      // colour variants (5, 10, 15)
  bool expansion = true;
  std::optional<bool> userDefined;  // answer of query 4; none = query fails
};

struct QualityDef {
  int32_t id = 0;
  std::string name;
  int32_t resolutionX = 0, resolutionY = 0;  // 0 = the model's resolution
};

struct ItemValue {
  int32_t value = 0;
  std::string name;
  bool enabled = true;
  int32_t data[4] = {0, 0, 0, 0};
};

// A plain extension item: a fixed list of values with names.
struct ItemDef {
  int32_t item = 0;
  std::vector<ItemValue> values;
  int32_t defaultValue = 0;
  bool hasRange = false;
  int32_t minimum = 0, maximum = 0;
  int32_t requiresInk = 0;  // non-zero: only settable while this ink is selected
};

struct PrintingOverride {
  int32_t size = 0, source = 0;
  std::map<std::string, int32_t> fields;  // field name -> value
};

struct PresetDef {
  int32_t id = 0;
  std::string name;
  std::map<int32_t, int32_t> items;  // extension item -> value
};

struct PrinterModel {
  std::string file;  // path of the description
  std::string displayName;
  std::vector<std::string> driverNames;
  int32_t printerClass = 3;
  int32_t printerType = 1;
  int32_t lowerTrayFlag = 0;
  int32_t version = 0;
  int32_t supported = 1;
  int32_t flags = 0;
  int32_t inkSet = 0;
  bool extensionTable = true;
  int32_t resolutionX = 720, resolutionY = 720;
  std::string dataFile;                                 // INI data file, below the module folder
  std::map<std::string, std::string> extensionStrings;  // "kind:id" -> text
  std::vector<bool> capabilities;                       // range record capability flags
  std::vector<SourceDef> sources;
  std::vector<SizeDef> sizes;
  std::vector<InkDef> inks;
  std::vector<MediaDef> media;
  std::vector<QualityDef> qualities;
  std::map<int32_t, ItemDef> items;
  std::vector<PrintingOverride> printingOverrides;
  std::vector<PresetDef> presets;
  std::map<std::string, int32_t> failures;  // call name -> result code
  struct {
    int32_t source = 0, size = 0, ink = 0, media = 0, quality = 0, copies = 1;
  } defaults;

  const SourceDef* FindSource(int32_t id) const;
  const SizeDef* FindSize(int32_t id) const;
  const InkDef* FindInk(int32_t id) const;
  const MediaDef* FindMedia(int32_t id) const;
  const QualityDef* FindQuality(int32_t id) const;
  const ItemDef* FindItem(int32_t item) const;
  bool HandlesDriver(const std::string& driverName) const;
  // Injected failure code of a call, or 0.
  int32_t Failure(const std::string& call) const;
};

}  // namespace refdriver
