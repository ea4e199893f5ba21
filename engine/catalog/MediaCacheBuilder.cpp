// Building and extending the media cache by walking the driver: every
// selection sets one item through the catalogue accessor and reads the list
// that depends on it. Older drivers without an extension table answer the
// main lists through the range record instead.
#include <algorithm>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogFiles.h"
#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/MediaCache.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterList.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/color/ICMProfile.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JobContext.h"
#include "engine/core/ProgressRecord.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileSystem.h"
#include "platform/spooler/Spooler.h"

namespace {

using json = nlohmann::json;
using Elements = std::vector<VEX_LISTELEMENT>;
using catalogunits::IdText;

// Added to a source identifier to key that source's expanded-margin variant in PaperSourceInfo and
// PageSizeInfo; for example, source 7 with expansion on is recorded as 32775.
constexpr int32_t kExpandedOffset = 32768;
// List kinds for ReadList and GetList. Values 1 to 8 are also the codes Select maps through
// SettingsItemOf, so one number both selects an item and reads its list.
constexpr int32_t kListColorVariant = 1, kListSource = 2, kListExpansion = 4, kListSize = 5,
                  kListInk = 6, kListMedia = 7, kListQuality = 8;
// Items with no list of their own. Callers set them to 2 to try a variant and set them back to 1
// afterwards.
constexpr int32_t kItemBorderless = 3, kItemExpansion = 4;
// RollWidths sets the roll-width mode item to 2, reads list 71 while it is in that mode, then sets
// it back to 1.
constexpr int32_t kItemRollWidthMode = 70, kListRollWidths = 71;
// Extension items read for each quality, in the same order as QualityRecord::options[0..2].
// BuildMediaCache reads the same items as the Overcoat, GlossSmoothing and BottomSmoothing
// defaults.
constexpr int32_t kOptionItems[] = {120, 122, 124};
// Media left out of the relation database and out of MediaInfo. Both WalkColors and
// BuildMediaCache filter against this list.
constexpr int32_t kSkippedMedia[] = {283, 335, 385, 386};

// Codes 1 to 8 map to their slot in VEX_DATAINFW::items. Any other code yields -1, which makes
// Select write it as a stand-alone extension item instead.
int SettingsItemOf(int32_t ext) {
  switch (ext) {
    case 1: return VexItem::kColorVariant;
    case 2: return VexItem::kPaperSource;
    case 3: return VexItem::kBorderless;
    case 4: return VexItem::kExpansion;
    case 5: return VexItem::kPaperSize;
    case 6: return VexItem::kInk;
    case 7: return VexItem::kMedia;
    case 8: return VexItem::kQuality;
    default: return -1;
  }
}

// Sets one item in the driver and reports whether the driver returned status 0. The user width and
// height, in tenths of a millimetre, are passed only when the paper-size slot is set to the
// user-defined size.
bool Select(VEXAccessor& acc, int32_t ext, int32_t value, int32_t userWidthTenthMm = 0,
            int32_t userHeightTenthMm = 0) {
  const int index = SettingsItemOf(ext);
  if (index < 0) {
    VEX_ITEM block{};
    block.value = value;
    block.set = 1;
    return acc.SetExtensionItem(ext, block) == 0;
  }
  // The structure is zero-initialised so every other slot has set == 0 and the driver changes only
  // the requested item.
  VEX_DATAINFW data{};
  data.items[index].value = value;
  data.items[index].set = 1;
  if (index == VexItem::kPaperSize && value == kVexUserDefinedSize) {
    data.items[index].userWidth = userWidthTenthMm;
    data.items[index].userHeight = userHeightTenthMm;
  }
  return acc.SetSettings(data) == 0;
}

// When GetList fails, the list is rebuilt from other driver data. Quality falls back to the
// current setting as a single enabled entry. Other kinds copy from the range record, with the
// count clamped to the record's capacity: a sizeCount of 250 yields 200 elements, and a negative
// count yields none. Colour variants and unknown kinds fail.
bool ReadList(VEXAccessor& acc, int32_t kind, Elements& out) {
  VEX_LISTHEADER header{};
  if (acc.GetList(kind, header, out) == 0) return true;
  // Drops anything the failed GetList may have left in out.
  out.clear();
  auto range = std::make_unique<VEX_RANGEINFW>();
  // The range record has no quality list, so the current quality, when non-negative, is reported
  // as the only enabled choice.
  if (kind == kListQuality) {
    VEX_DATAINFW data{};
    if (acc.GetSettings(data) != 0 || data.items[VexItem::kQuality].value < 0) return false;
    VEX_LISTELEMENT e{};
    e.value = data.items[VexItem::kQuality].value;
    e.enabled = 1;
    out.push_back(e);
    return true;
  }
  if (acc.GetRanges(*range) != 0) return false;
  auto copy = [&](const VEX_LISTELEMENT* e, int32_t n, int32_t cap) {
    out.assign(e, e + std::clamp(n, 0, cap));
    return true;
  };
  switch (kind) {
    case kListSource: return copy(range->sources, range->sourceCount, 63);
    case kListExpansion: return copy(range->expansions, range->expansionCount, 2);
    case kListSize: return copy(range->sizes, range->sizeCount, 200);
    case kListInk: return copy(range->inks, range->inkCount, 3);
    case kListMedia: return copy(range->media, range->mediaCount, 70);
    default: return false;
  }
}

// Keeps list order and drops disabled entries.
std::vector<int32_t> Enabled(const Elements& list) {
  std::vector<int32_t> values;
  for (const VEX_LISTELEMENT& e : list)
    if (e.enabled) values.push_back(e.value);
  return values;
}

bool Has(const std::vector<int32_t>& v, int32_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Matches idKey by string equality. A matched element with a missing or non-array childKey gets an
// empty array there; otherwise a new element is appended. The returned reference points into
// array, so it stays usable only until array itself grows again.
json& FindOrAdd(json& array, const char* idKey, const std::string& id, const char* childKey) {
  for (json& e : array)
    if (e.is_object() && e.contains(idKey) && e[idKey] == id) {
      if (!e.contains(childKey) || !e[childKey].is_array()) e[childKey] = json::array();
      return e;
    }
  array.push_back({{idKey, id}, {childKey, json::array()}});
  return array.back();
}

// Each options entry holds the enabled values of the item at the same index of kOptionItems, minus
// one, as decimal strings.
struct QualityRecord {
  int32_t quality;
  std::vector<std::string> options[3];
};

// Merges one media/size/source/colour path into the nested relation, reusing nodes that already
// exist, so an extension walk adds only what is missing. SourceOptionCount keeps its first
// recorded value. A quality already present under the colour keeps its first option lists.
void Merge(json& relation, int32_t media, const std::string& sizeKey, int32_t source,
           int32_t optionCount, int32_t color, const std::vector<QualityRecord>& qualities) {
  json& m = FindOrAdd(relation, "MediaID", IdText(media), "SupportPaperSizes");
  json& s = FindOrAdd(m["SupportPaperSizes"], "PaperSizeID", sizeKey, "SupportPaperSources");
  json& src = FindOrAdd(s["SupportPaperSources"], "PaperSourceID", IdText(source), "SupportColors");
  if (!src.contains("SourceOptionCount")) src["SourceOptionCount"] = std::to_string(optionCount);
  json& c = FindOrAdd(src["SupportColors"], "ColorID", IdText(color), "SupportQualities");
  json& list = c["SupportQualities"];
  for (const QualityRecord& q : qualities) {
    const std::string id = IdText(q.quality);
    bool present = false;
    for (const json& e : list)
      if (e.is_object() && e.value("QualityID", "") == id) present = true;
    if (present) continue;
    list.push_back({{"QualityID", id},
                    {"SupportOvercoats", q.options[0]},
                    {"SupportGlossSmooth", q.options[1]},
                    {"SupportBottomSmooth", q.options[2]}});
  }
}

// Some enabled media lists more than one enabled margin-expansion choice.
bool ExpansionTest(VEXAccessor& acc) {
  // Only media and quality are saved and restored. Other items changed by the media selections
  // below stay as the last media left them.
  VEX_DATAINFW saved{};
  if (acc.GetSettings(saved) != 0) return false;
  Elements media;
  if (!ReadList(acc, kListMedia, media)) return false;
  bool pass = false;
  auto range = std::make_unique<VEX_RANGEINFW>();
  for (int32_t m : Enabled(media)) {
    if (!Select(acc, kListMedia, m) || acc.GetRanges(*range) != 0) continue;
    int enabled = 0;
    // Counts enabled expansion choices among at most the first two entries of the range record.
    for (int32_t i = 0; i < std::clamp(range->expansionCount, 0, 2); ++i)
      enabled += range->expansions[i].enabled ? 1 : 0;
    if (enabled > 1) {
      pass = true;
      break;
    }
  }
  // Media is restored before quality, so the saved quality is applied on top of the restored
  // media.
  Select(acc, kListMedia, saved.items[VexItem::kMedia].value);
  Select(acc, kListQuality, saved.items[VexItem::kQuality].value);
  return pass;
}

// Order is top, left, bottom, right, matching every rectangle written into PageSizeInfo.
json Rect(double top, double left, double bottom, double right) {
  return json::array({top, left, bottom, right});
}

// Converts the driver's dot geometry to 1/360 inch with the scale resolution/360; for example, 720
// dpi gives sx = 2, so 2880 dots becomes 1440 units. The fallback resolution is used when either
// main resolution is 0. A non-positive scale returns false without writing anything.
bool RecordGeometry(VEXAccessor& acc, const std::string& sizeKey, const std::string& sourceKey,
                    json& pageSizeInfo) {
  VEX_PRINTINGINFW info{};
  if (acc.GetPrintingInfo(info) != 0) return false;
  double rx = info.resolutionX, ry = info.resolutionY;
  if (rx == 0 || ry == 0) {
    rx = info.fallbackResolutionX;
    ry = info.fallbackResolutionY;
  }
  const double sx = rx / 360.0, sy = ry / 360.0;
  if (sx <= 0 || sy <= 0) return false;
  double W = info.paperWidth, H = info.paperHeight;
  const double PW = info.printableWidth, PH = info.printableHeight;
  const double OX = info.leftOffset, OY = info.topOffset;
  double uw = 0, uh = 0;
  // For a user-size key, the paper dimensions come from the key, converted from 1/360 inch to dots
  // and truncated to whole dots, replacing the driver's paper size.
  if (catalogunits::ParseUserSizeKey(sizeKey, uw, uh)) {
    W = static_cast<int64_t>(uw * sx);
    H = static_cast<int64_t>(uh * sy);
  }
  // g and e are the negated offsets, or 0 when an offset is negative. They place the paper's edge
  // relative to the printable origin.
  const double g = OY >= 0 ? -OY : 0, e = OX >= 0 ? -OX : 0;
  json entry;
  // PageRect is the paper size minus the leading margin and minus any trailing margin. Example
  // with W = 2880, PW = 2800, OX = 40, sx = 2: 2880 − 40 − max(0, 2880 − 2800 − 40) = 2800 dots,
  // or 1400 units.
  entry["PageRect"] = Rect(0, 0, (H - std::max(0.0, OY) - std::max(0.0, H - PH - OY)) / sy,
                           (W - std::max(0.0, OX) - std::max(0.0, W - PW - OX)) / sx);
  // With the same numbers, e = −40, so the paper runs from −20 to (−40 + 2880) / 2 = 1420 units.
  entry["PaperRect"] = Rect(g / sy, e / sx, (g + H) / sy, (e + W) / sx);
  entry["PhysicalPaperRect"] = Rect(0, 0, H / sy, W / sx);
  // With the same numbers, the printable area runs from 40 / 2 = 20 to (40 + 2800) / 2 = 1420
  // units.
  entry["PrintSize"] = Rect(OY / sy, OX / sx, (OY + PH) / sy, (OX + PW) / sx);
  // A later walk of the same size/source pair overwrites the earlier entry.
  pageSizeInfo[sizeKey][sourceKey] = std::move(entry);
  return true;
}

// The source the driver reports with borderless on, for some size of the
// current source; -1 when the driver offers no borderless printing there.
int32_t BorderlessVariant(VEXAccessor& acc, int32_t source, const std::vector<int32_t>& sizes) {
  // Tries the source with each size in turn, switching borderless to 2. When the driver keeps it
  // at 2, the source the driver then reports is the variant. Borderless is set back to 1 after
  // each try, and the source is reselected at the end so the caller continues from it.
  int32_t variant = -1;
  for (int32_t size : sizes) {
    if (!Select(acc, kListSource, source) || !Select(acc, kListSize, size)) continue;
    if (!Select(acc, kItemBorderless, 2)) continue;
    VEX_DATAINFW d{};
    if (acc.GetSettings(d) == 0 && d.items[VexItem::kBorderless].value == 2)
      variant = d.items[VexItem::kPaperSource].value;
    Select(acc, kItemBorderless, 1);
    if (variant != -1) break;
  }
  Select(acc, kListSource, source);
  return variant;
}

// Writes PaperSourceInfo[source]. Nothing is written if the source cannot be selected or read.
void RecordSourceInfo(VEXAccessor& acc, int32_t source, const std::vector<int32_t>& sizes,
                      json& info) {
  if (!Select(acc, kListSource, source)) return;
  VEX_DATAINFW d{};
  if (acc.GetSettings(d) != 0) return;
  const int32_t attribute = d.items[VexItem::kPaperSource].attributes;
  // A roll source whose roll-mode item reads 2 gets no entry at all.
  if ((attribute & kVexAttributeRoll) && d.items[VexItem::kRollMode].value == 2) return;
  const int32_t borderless = BorderlessVariant(acc, source, sizes);
  int32_t expand = -1, expandBorderless = -1;
  // The expanded variant counts only when the driver accepts expansion 2 without moving to another
  // source. The expanded borderless variant is whatever source the driver reports with both
  // switched on, plus kExpandedOffset.
  if (ExpansionTest(acc) && Select(acc, kItemExpansion, 2)) {
    VEX_DATAINFW e{};
    if (acc.GetSettings(e) == 0 && e.items[VexItem::kExpansion].value == 2 &&
        e.items[VexItem::kPaperSource].value == source) {
      expand = source + kExpandedOffset;
      if (Select(acc, kItemBorderless, 2)) {
        VEX_DATAINFW b{};
        if (acc.GetSettings(b) == 0 && b.items[VexItem::kBorderless].value == 2)
          expandBorderless = b.items[VexItem::kPaperSource].value + kExpandedOffset;
        Select(acc, kItemBorderless, 1);
      }
    }
    // Expansion is switched back and the source reselected, so the next step starts from the plain
    // source.
    Select(acc, kItemExpansion, 1);
    Select(acc, kListSource, source);
  }
  // A variant that was not found stays -1, which LinkDisplaySources reads as "no borderless
  // variant".
  info[IdText(source)] = {{"Attribute", attribute},
                          {"DisplayPaperSourceInfo",
                           {{"DisplayPaperSource", IdText(source)},
                            {"BorderlessPaperSource", IdText(borderless)},
                            {"ExpandPaperSource", IdText(expand)},
                            {"ExpandBorderlessPaperSource", IdText(expandBorderless)}}}};
}

// A borderless variant source is shown as the source it belongs to.
void LinkDisplaySources(json& info) {
  // Each source naming another existing source as its borderless variant makes that variant
  // display as itself; for example, "1" naming "3" sets info["3"].DisplayPaperSource to "1". Only
  // existing keys are written, so the iteration is not disturbed.
  for (auto it = info.begin(); it != info.end(); ++it) {
    const std::string borderless =
        (*it)["DisplayPaperSourceInfo"].value("BorderlessPaperSource", "-1");
    if (borderless == "-1" || borderless == it.key() || !info.contains(borderless)) continue;
    info[borderless]["DisplayPaperSourceInfo"]["DisplayPaperSource"] = it.key();
  }
}

// kFull walks every enabled size and fills PageSizeList. kSize walks only sizeID. kCustom walks
// only the user-defined size with the given dimensions.
enum class WalkKind { kFull, kSize, kCustom };

// ExtendCache preloads relation, pageSizeInfo and paperSourceInfo from the file, so the walk
// merges into them. media collects every media merged, for MediaInfoOf.
struct WalkResult {
  json relation = json::array();
  json pageSizeInfo = json::object();
  json paperSourceInfo = json::object();
  json pageSizeList = json::array();
  std::set<int32_t> media;
};

// For the current source and size, tries the enabled colours in the order 1, 4, 2, and for each
// colour every enabled, unskipped media. Colour 1 is also merged under 1000 + v for variants 5, 10
// and 15; variant 10, for example, becomes colour 1010. The accessor is left on the last colour,
// media and quality tried.
void WalkColors(VEXAccessor& acc, int32_t source, const std::string& sizeKey, WalkResult& out) {
  Elements inks;
  if (!ReadList(acc, kListInk, inks)) return;
  const std::vector<int32_t> enabledInks = Enabled(inks);
  for (int32_t color : {1, 4, 2}) {
    if (!Has(enabledInks, color) || !Select(acc, kListInk, color)) continue;
    Elements media;
    if (!ReadList(acc, kListMedia, media)) continue;
    for (int32_t m : Enabled(media)) {
      if (Has(std::vector<int32_t>(std::begin(kSkippedMedia), std::end(kSkippedMedia)), m))
        continue;
      if (!Select(acc, kListMedia, m)) continue;
      std::vector<int32_t> derived;
      Elements variants;
      if (color == 1 && ReadList(acc, kListColorVariant, variants)) {
        for (int32_t v : Enabled(variants))
          if (v == 5 || v == 10 || v == 15) derived.push_back(1000 + v);
      }
      Elements expansion;
      // SourceOptionCount is the number of enabled expansion choices, or 0 when the list cannot be
      // read.
      const int32_t optionCount = ReadList(acc, kListExpansion, expansion)
                                      ? static_cast<int32_t>(Enabled(expansion).size())
                                      : 0;
      Elements qualities;
      std::vector<QualityRecord> records;
      if (ReadList(acc, kListQuality, qualities)) {
        for (int32_t q : Enabled(qualities)) {
          if (!Select(acc, kListQuality, q)) continue;
          QualityRecord record{q, {}};
          for (int i = 0; i < 3; ++i) {
            Elements options;
            VEX_LISTHEADER header{};
            // An option list that cannot be read stays empty. Values are stored minus one, so an
            // enabled value of 1 becomes "0".
            if (acc.GetList(kOptionItems[i], header, options) != 0) continue;
            for (int32_t v : Enabled(options)) record.options[i].push_back(std::to_string(v - 1));
          }
          records.push_back(std::move(record));
        }
      }
      // The media is recorded even when no quality was read. Merge then adds its path with an
      // empty quality list.
      out.media.insert(m);
      Merge(out.relation, m, sizeKey, source, optionCount, color, records);
      for (int32_t d : derived) Merge(out.relation, m, sizeKey, source, optionCount, d, records);
    }
  }
}

// Returns false only when the source list cannot be read or the context is cancelled. Callers then
// write nothing, discarding partial results. Every enabled source that is not excluded still gets
// RecordSourceInfo using all its enabled sizes, even though only some sizes are walked in depth.
bool Walk(VEXAccessor& acc, WalkKind kind, int32_t sizeID, double userWidth, double userHeight,
          WalkResult& out, JobContext& context) {
  Elements sourceList;
  if (!ReadList(acc, kListSource, sourceList)) return false;
  std::vector<int32_t> sources;
  for (int32_t s : Enabled(sourceList))
    if (!acc.IsExcludedPaperSource(s)) sources.push_back(s);
  const int n = static_cast<int>(sources.size());
  for (int i = 0; i < n; ++i) {
    // Cancellation is checked once per source, not inside the size loop.
    if (context.IsCancelled()) return false;
    context.SetItemPosition(i, n);
    context.ReportItemProgress(ProgressPhase::kWalkSettingItems, i, n);
    const int32_t source = sources[i];
    if (!Select(acc, kListSource, source)) continue;
    Elements sizeList;
    if (!ReadList(acc, kListSize, sizeList)) continue;
    const std::vector<int32_t> sizes = Enabled(sizeList);
    for (int32_t size : sizes) {
      if (kind == WalkKind::kFull) {
        // Every enabled size below 768, except the user-defined size, is listed once in
        // PageSizeList.
        if (size != kVexUserDefinedSize && size < 768) {
          const std::string id = IdText(size);
          if (std::find(out.pageSizeList.begin(), out.pageSizeList.end(), id) ==
              out.pageSizeList.end())
            out.pageSizeList.push_back(id);
        }
        // A full build walks only sizes 1 and 9 in depth. Other listed sizes are walked later
        // through AddPaperSizeToCache.
        if (size != 1 && size != 9) continue;
      } else if ((kind == WalkKind::kSize && size != sizeID) ||
                 (kind == WalkKind::kCustom && size != kVexUserDefinedSize)) {
        continue;
      }
      const bool custom = kind == WalkKind::kCustom;
      const std::string sizeKey =
          custom ? catalogunits::UserSizeKey(userWidth, userHeight) : IdText(size);
      // The driver receives user dimensions in tenths of a millimetre, while the key keeps them in
      // 1/360 inch.
      const int32_t w = custom ? catalogunits::UnitsToTenthMm(userWidth) : 0;
      const int32_t h = custom ? catalogunits::UnitsToTenthMm(userHeight) : 0;
      if (!Select(acc, kListSize, size, w, h)) continue;
      WalkColors(acc, source, sizeKey, out);
      // WalkColors changed ink, media and quality, so source and size are selected again before
      // the geometry is read for this pair.
      if (!Select(acc, kListSource, source) || !Select(acc, kListSize, size, w, h)) continue;
      RecordGeometry(acc, sizeKey, IdText(source), out.pageSizeInfo);
      // Geometry with expansion on is keyed under source + kExpandedOffset, and expansion is
      // switched back afterwards.
      if (ExpansionTest(acc) && Select(acc, kItemExpansion, 2)) {
        RecordGeometry(acc, sizeKey, IdText(source + kExpandedOffset), out.pageSizeInfo);
        Select(acc, kItemExpansion, 1);
      }
    }
    RecordSourceInfo(acc, source, sizes, out.paperSourceInfo);
  }
  // In ExtendCache this also runs over the entries loaded from the file.
  LinkDisplaySources(out.paperSourceInfo);
  return true;
}

// Returns "0" when the item cannot be read.
std::string ItemValueText(VEXAccessor& acc, int32_t item) {
  VEX_ITEM block{};
  if (acc.GetExtensionItem(item, block) != 0) return "0";
  return std::to_string(block.value);
}

// Uses the first enabled media whose range lists ink 4 as enabled: selects ink 4 and sets items 53
// to 59 to 0, and any refusal gives false. True is returned when no such media exists or the media
// list is unreadable. Settings changed here are not restored.
bool TonrTest(VEXAccessor& acc) {
  Elements media;
  if (!ReadList(acc, kListMedia, media)) return true;
  auto range = std::make_unique<VEX_RANGEINFW>();
  for (int32_t m : Enabled(media)) {
    if (!Select(acc, kListMedia, m) || acc.GetRanges(*range) != 0) continue;
    bool offersFour = false;
    for (int32_t i = 0; i < std::clamp(range->inkCount, 0, 3); ++i)
      if (range->inks[i].value == 4 && range->inks[i].enabled) offersFour = true;
    if (!offersFour) continue;
    if (!Select(acc, kListInk, 4)) return false;
    for (int32_t item = 53; item <= 59; ++item) {
      VEX_ITEM block{};
      block.value = 0;
      block.set = 1;
      if (acc.SetExtensionItem(item, block) != 0) return false;
    }
    return true;
  }
  return true;
}

// Picks, across the given sources, the enabled user-defined size entry with the largest data[3] ×
// data[2]. The product is computed in 64 bits so two large 32-bit values cannot overflow. With no
// such entry, best stays zero-initialised and all four limits come from 0.
json CustomPaperInfo(VEXAccessor& acc, const std::vector<int32_t>& sources) {
  int64_t bestArea = -1;
  VEX_LISTELEMENT best{};
  for (int32_t s : sources) {
    Elements sizes;
    if (!Select(acc, kListSource, s) || !ReadList(acc, kListSize, sizes)) continue;
    for (const VEX_LISTELEMENT& e : sizes) {
      if (e.value != kVexUserDefinedSize || !e.enabled) continue;
      const int64_t area = static_cast<int64_t>(e.data[3]) * e.data[2];
      if (area > bestArea) {
        bestArea = area;
        best = e;
      }
    }
  }
  using catalogunits::MaximumToUnits;
  using catalogunits::MinimumToUnits;
  return {{"Maximum",
           {{"Width", std::to_string(MaximumToUnits(best.data[3]))},
            {"Height", std::to_string(MaximumToUnits(best.data[2]))}}},
          {"Minimum",
           {{"Width", std::to_string(MinimumToUnits(best.data[1]))},
            {"Height", std::to_string(MinimumToUnits(best.data[0]))}}}};
}

// Widths are read only when some source has the roll attribute. Each is (data[1] + 60) × 360 /
// 254, rounded half up; for example, 2540 gives 2600 × 360 / 254 ≈ 3685.04, written as "3685". If
// mode 2 cannot be set, order stays empty and true is returned. Otherwise the result is whether
// mode 1 could be restored.
bool RollWidths(VEXAccessor& acc, const std::vector<int32_t>& sources, json& order) {
  order = json::array();
  bool roll = false;
  for (int32_t s : sources) {
    VEX_DATAINFW d{};
    if (Select(acc, kListSource, s) && acc.GetSettings(d) == 0 &&
        (d.items[VexItem::kPaperSource].attributes & kVexAttributeRoll))
      roll = true;
  }
  if (!roll) return true;
  if (!Select(acc, kItemRollWidthMode, 2)) return true;
  Elements widths;
  VEX_LISTHEADER header{};
  if (acc.GetList(kListRollWidths, header, widths) == 0) {
    for (const VEX_LISTELEMENT& e : widths)
      if (e.enabled)
        order.push_back(
            std::to_string(catalogunits::RoundHalfUp((e.data[1] + 60) * 360.0 / 254.0)));
  }
  return Select(acc, kItemRollWidthMode, 1);
}

json MediaInfoOf(VEXAccessor& acc, const std::set<int32_t>& media, bool& ok) {
  json info = json::object();
  ok = true;
  ICMProfile profiles;
  // An older driver has no extension table and so names no media profiles:
  // its media print with the engine's standard output profile, sRGB.
  const bool older = acc.PrinterType()->extension == nullptr;
  std::string standard;
  // Only older drivers need the standard profile path; failing to find it fails the whole
  // MediaInfo.
  if (older && !profiles.GetStandardProfilePath(kStandardProfileSRGB, standard)) {
    ok = false;
    return info;
  }
  for (int32_t m : media) {
    std::vector<std::string> paths;
    if (older) {
      paths.push_back(standard);
    } else if (acc.GetExtensionStringList(1, m, paths) != 0 || paths.empty() || paths[0].empty()) {
      ok = false;
      return info;
    }
    std::string description;
    // The description is stored whatever this call reports.
    profiles.GetProfileDescription(paths[0], description);
    info[IdText(m)] = {
        {"ICCProfilePathInfo",
         json::array(
             {{{"-1",
                {{"-1",
                  {{"ICCProfilePath", paths[0]}, {"ICCProfileDescription", description}}}}}}})}};
  }
  return info;
}

// Returns ink set 0 when the spooler cannot be opened.
int32_t InkSetOf(const std::string& printerID) {
  std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler();
  return spooler ? ReadInkSetNumber(*spooler, printerID) : 0;
}

}  // namespace

// Whether the cache file at path is complete and current for the printer
// (another engine may have written it while this one waited for the lock).
bool CurrentFileAt(const std::string& path, const std::string& printerID) {
  // Each test short-circuits: a missing, unparsable, incomplete or stale file yields false, and
  // the build goes ahead.
  JsonParameter doc;
  return CanOpenFile(path) && doc.LoadFile(path) == 0 && CacheHasAllKeys(doc) &&
         CacheDocumentIsCurrent(doc, CurrentDriverVersion(), CustomConfigStamp(printerID));
}

// Binds the accessor to the printer and takes the folder lock, which lives until the function
// returns. If a current file appeared meanwhile, it keeps that file. Otherwise it records
// versions, defaults, options, custom limits and roll widths, walks the driver, adds profiles,
// then writes. Any failure before the write leaves the existing file untouched.
bool BuildMediaCache(const std::string& printerID, const std::string& folder, JobContext& context) {
  try {
    VEXAccessor* accP = CatalogVexAccessor();
    if (!accP || accP->PrinterSpecifies(printerID) != 0) return false;
    VEXAccessor& acc = *accP;
    // Engines sharing the folder build one at a time; one that finds the
    // file built meanwhile keeps it rather than overwriting sizes added to it.
    const platform::FileLock lock(CatalogLockPath(folder));
    if (!lock.Held()) {
      CatalogWriteWatch::NoteFailure(CatalogLockPath(folder));
      return false;
    }
    const std::string path =
        platform::JoinPath(folder, MediaCacheFileName(printerID, InkSetOf(printerID)));
    if (CurrentFileAt(path, printerID)) return true;
    json cache = json::object();
    cache["CacheVersion"] = kMediaCacheVersion;
    cache["DriverVersion"] = CurrentDriverVersion();
    // Stored as a decimal string. CacheDocumentIsCurrent compares it for equality with the queue's
    // stamp.
    cache[kCacheConfigStampKey] = std::to_string(CustomConfigStamp(printerID));
    // Defaults are read before any selection below changes the driver's settings.
    VEX_DATAINFW settings{};
    if (acc.GetSettings(settings) != 0) return false;
    cache["DefaultSettings"] = {
        {"Media", IdText(settings.items[VexItem::kMedia].value)},
        {"PaperSize", IdText(settings.items[VexItem::kPaperSize].value)},
        {"PaperSource", IdText(settings.items[VexItem::kPaperSource].value)},
        {"Ink", IdText(settings.items[VexItem::kInk].value)},
        {"Quality", IdText(settings.items[VexItem::kQuality].value)},
        {"Overcoat", ItemValueText(acc, 120)},
        {"GlossSmoothing", ItemValueText(acc, 122)},
        {"BottomSmoothing", ItemValueText(acc, 124)},
        {"AppPriority", ItemValueText(acc, 123)},
        {"FeedSource", "-1"}};
    json options = json::array();
    // TonrTest leaves ink and items changed, and the steps below select their own sources.
    if (TonrTest(acc)) options.push_back("TONRSupport");
    Elements priority;
    VEX_LISTHEADER header{};
    // AppPrioritySupport is offered only when list 123 reads with at least one enabled entry.
    if (acc.GetList(123, header, priority) == 0 && !Enabled(priority).empty())
      options.push_back("AppPrioritySupport");
    cache["EnableOption"] = options;

    Elements sourceList;
    if (!ReadList(acc, kListSource, sourceList)) return false;
    std::vector<int32_t> sources;
    for (int32_t s : Enabled(sourceList))
      if (!acc.IsExcludedPaperSource(s)) sources.push_back(s);
    cache["CustomPaperInfo"] = CustomPaperInfo(acc, sources);
    json order;
    if (!RollWidths(acc, sources, order)) return false;
    cache["RollPaperWidthInfo"] = {{"Order", order}};

    WalkResult walk;
    if (!Walk(acc, WalkKind::kFull, 0, 0, 0, walk, context)) return false;
    Elements media;
    // Adds the enabled media of the default source and ink, unless skipped, so they get MediaInfo
    // entries even when the walk did not reach them. This happens only when all three steps
    // succeed.
    if (Select(acc, kListSource, settings.items[VexItem::kPaperSource].value) &&
        Select(acc, kListInk, settings.items[VexItem::kInk].value) &&
        ReadList(acc, kListMedia, media))
      for (int32_t m : Enabled(media))
        if (!Has(std::vector<int32_t>(std::begin(kSkippedMedia), std::end(kSkippedMedia)), m))
          walk.media.insert(m);
    bool mediaOk = false;
    cache["MediaInfo"] = MediaInfoOf(acc, walk.media, mediaOk);
    // A media without a usable profile aborts the build.
    if (!mediaOk) return false;
    cache["RelationDatabase"] = std::move(walk.relation);
    cache["PageSizeInfo"] = std::move(walk.pageSizeInfo);
    // Progress reaches 90, 95, then 100 only after the file is written.
    context.ReportPhase(ProgressPhase::kBuildMediaCache, 90);
    cache["PaperSourceInfo"] = std::move(walk.paperSourceInfo);
    context.ReportPhase(ProgressPhase::kBuildMediaCache, 95);
    cache["PageSizeList"] = std::move(walk.pageSizeList);
    JsonParameter doc;
    doc.Root() = std::move(cache);
    // The atomic save leaves the previous file in place when it fails.
    if (!SaveJsonAtomically(doc, path)) return false;
    context.ReportPhase(ProgressPhase::kBuildMediaCache, 100);
    return true;
  } catch (const nlohmann::json::exception& e) {
    // The cache file already there is outside input (CurrentFileAt reads it).
    LogErrorReason(0, "media cache of " + printerID + " not built: " + e.what());
    return false;
  }
}

namespace {

// Binds the accessor only when the loaded data are not current for the printer, then takes the
// lock and rereads the file. It returns true when the size is already present; otherwise it walks
// into copies of three sections and writes those back. Other members are written back as read.
bool ExtendCache(const std::string& printerID, const std::string& folder, int32_t inkSetID,
                 WalkKind kind, int32_t sizeID, double width, double height, JobContext& context) {
  try {
    VEXAccessor* acc = CatalogVexAccessor();
    if (!acc) return false;
    if (!IsMediaCacheValid(printerID) && acc->PrinterSpecifies(printerID) != 0) return false;
    // Read-modify-write under the folder's lock, reading the file again:
    // another engine may have extended it since this one loaded it.
    const platform::FileLock lock(CatalogLockPath(folder));
    if (!lock.Held()) {
      CatalogWriteWatch::NoteFailure(CatalogLockPath(folder));
      return false;
    }
    const std::string path = platform::JoinPath(folder, MediaCacheFileName(printerID, inkSetID));
    JsonParameter doc;
    // A missing or unreadable file becomes an empty object, so the file written holds only the
    // three walked sections.
    if (doc.LoadFile(path) != 0 || !doc.IsObjectRoot()) doc.Root() = json::object();
    json& root = doc.Root();
    const std::string sizeKey =
        kind == WalkKind::kCustom ? catalogunits::UserSizeKey(width, height) : IdText(sizeID);
    if (root.contains("PageSizeInfo") && root["PageSizeInfo"].is_object() &&
        root["PageSizeInfo"].contains(sizeKey))
      return true;  // added by another engine meanwhile
    WalkResult walk;
    if (root.contains("RelationDatabase") && root["RelationDatabase"].is_array())
      walk.relation = root["RelationDatabase"];
    if (root.contains("PageSizeInfo") && root["PageSizeInfo"].is_object())
      walk.pageSizeInfo = root["PageSizeInfo"];
    if (root.contains("PaperSourceInfo") && root["PaperSourceInfo"].is_object())
      walk.paperSourceInfo = root["PaperSourceInfo"];
    // Copied before the walk because RecordSourceInfo overwrites entries of sources it visits.
    const json oldSources = walk.paperSourceInfo;
    if (!Walk(*acc, kind, sizeID, width, height, walk, context)) return false;
    // Sources already described keep their entries.
    for (auto it = oldSources.begin(); it != oldSources.end(); ++it)
      walk.paperSourceInfo[it.key()] = *it;
    root["RelationDatabase"] = std::move(walk.relation);
    root["PageSizeInfo"] = std::move(walk.pageSizeInfo);
    root["PaperSourceInfo"] = std::move(walk.paperSourceInfo);
    return SaveJsonAtomically(
        doc, platform::JoinPath(folder, MediaCacheFileName(printerID, InkSetOf(printerID))));
  } catch (const nlohmann::json::exception& e) {
    // The cache file read back is outside input: members of other types
    // than this engine writes leave it as it is.
    LogErrorReason(0, "media cache of " + printerID + " not extended: " + e.what());
    return false;
  }
}

}  // namespace

bool AddPaperSizeToCache(const std::string& printerID, const std::string& folder, int32_t inkSetID,
                         int32_t sizeID, JobContext& context) {
  return ExtendCache(printerID, folder, inkSetID, WalkKind::kSize, sizeID, 0, 0, context);
}

bool AddCustomSizeToCache(const std::string& printerID, const std::string& folder, int32_t inkSetID,
                          double width, double height, JobContext& context) {
  // Rejects non-positive sizes, sizes of 1e7 or more, and NaN, because every comparison with NaN
  // is false. This happens before the lock is taken.
  if (!(width > 0 && height > 0 && width < 1e7 && height < 1e7)) return false;
  return ExtendCache(printerID, folder, inkSetID, WalkKind::kCustom, 0, width, height, context);
}
