#include "engine/catalog/SettingResolver.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/MmsSupport.h"
#include "engine/catalog/QENResourceInfo.h"
#include "engine/catalog/VEXAccessor.h"
#include "engine/core/JobContext.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/ProgressRecord.h"
#include "platform/spooler/Spooler.h"
#include "platform/text/Utf.h"

namespace {

using json = nlohmann::json;
using catalogunits::IdText;
using catalogunits::ParseNumber;
using catalogunits::RoundHalfUp32;

constexpr int32_t kExpandedOffset = 32768;

const json& Member(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string Text(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}
// An identifier of the cache; -1 when it is missing or out of range.
int32_t IdOf(const json& object, const char* key) {
  const std::string text = Text(Member(object, key));
  return text.empty() ? -1 : catalogunits::IdentifierOrNone(ParseNumber(text));
}
// A length of the cache (decimal string); 0 when it is not one.
int32_t LengthOf(const json& object, const char* key) {
  const double v = ParseNumber(Text(Member(object, key)));
  return catalogunits::IsLength(v) ? RoundHalfUp32(v) : 0;
}
int32_t IdOfText(const json& value) {
  const std::string text = Text(value);
  return text.empty() ? -1 : catalogunits::IdentifierOrNone(ParseNumber(text));
}

std::string DriverString(VEXAccessor* acc, int32_t kind, int32_t id) {
  std::u16string text;
  if (!acc || acc->GetString(kind, id, text) != 0) return {};
  return platform::Utf16ToUtf8(text);
}

std::string MediaName(VEXAccessor* acc, int32_t media) {
  std::string name = DriverString(acc, VexStringKind::kMedia, media);
  if (acc && (acc->PrinterType()->flags & kVexPrinterFlagSecondMediaName)) {
    const std::string second = DriverString(acc, VexStringKind::kMediaSecondName, media);
    if (!second.empty()) name += " - " + second;
  }
  return name;
}

bool SelectItem(VEXAccessor* acc, int index, int32_t value) {
  if (!acc) return false;
  VEX_DATAINFW data{};
  data.items[index].value = value;
  data.items[index].set = 1;
  return acc->SetSettings(data) == 0;
}

struct SourceVariants {
  int32_t display = -1, borderless = -1, expand = -1, expandBorderless = -1;
  bool known = false;
};

SourceVariants VariantsOf(const json& paperSourceInfo, int32_t source) {
  SourceVariants v;
  const json& entry = Member(paperSourceInfo, IdText(source).c_str());
  const json& info = Member(entry, "DisplayPaperSourceInfo");
  if (!info.is_object()) return v;
  v.known = true;
  v.display = IdOf(info, "DisplayPaperSource");
  v.borderless = IdOf(info, "BorderlessPaperSource");
  v.expand = IdOf(info, "ExpandPaperSource");
  v.expandBorderless = IdOf(info, "ExpandBorderlessPaperSource");
  return v;
}

int OfferedIndex(const json& sources, int32_t source) {
  if (!sources.is_array()) return -1;
  for (std::size_t i = 0; i < sources.size(); ++i)
    if (Text(Member(sources[i], "PaperSourceID")) == IdText(source)) return static_cast<int>(i);
  return -1;
}

// Items of the settings block that a resolution hands to the driver.
constexpr int kResolvedItems[] = {VexItem::kPaperSource, VexItem::kBorderless, VexItem::kPaperSize,
                                  VexItem::kInk,         VexItem::kMedia,      VexItem::kQuality};

// The quality the driver settles on for the resolved source, size, colour
// and media: the previous settings block goes back to the driver, then the
// request's block with only its changed items marked; the driver keeps or
// moves its quality as the new media allows. When the chosen quality's name
// differs from the one the front end asked for, the enabled quality of that
// name wins. Without a driver, or when it cannot be read back, the wanted
// quality stays.
int32_t DriverQualityChoice(VEXAccessor* acc, const PrinterSettingRequest& request,
                            const ResolutionState& state, int32_t wanted) {
  if (!acc) return wanted;
  VEX_DATAINFW previous = state.lastSettings;
  // When the driver refuses part of the previous block, its state is not
  // known: the request's block then marks every item.
  bool restored = true;
  if (state.hasLastSettings) {
    VEX_DATAINFW restore = previous;
    for (int item : kResolvedItems)
      restore.items[item].set = restore.items[item].value >= 0 ? 1 : 0;
    restored = acc->SetSettings(restore) == 0;
  } else if (acc->GetSettings(previous) != 0) {
    return wanted;
  }
  VEX_DATAINFW block = previous;
  for (VEX_ITEM& item : block.items) item.set = 0;
  auto put = [&](int index, int32_t value) {
    if (restored && previous.items[index].value == value) return;
    block.items[index].value = value;
    block.items[index].set = 1;
  };
  put(VexItem::kPaperSource, state.driverSource);
  if (state.userSizeKey.empty()) {
    put(VexItem::kPaperSize, state.paperSize);
  } else {
    const int32_t width = catalogunits::UnitsToTenthMm(state.userWidth);
    const int32_t height = catalogunits::UnitsToTenthMm(state.userHeight);
    VEX_ITEM& size = block.items[VexItem::kPaperSize];
    if (!restored || previous.items[VexItem::kPaperSize].value != kVexUserDefinedSize ||
        size.userWidth != width || size.userHeight != height) {
      size.value = kVexUserDefinedSize;
      size.userWidth = width;
      size.userHeight = height;
      size.set = 1;
    }
  }
  put(VexItem::kInk, state.color >= 1000 ? 1 : state.color);
  put(VexItem::kMedia, state.media);
  put(VexItem::kQuality, wanted);
  acc->SetSettings(block);  // a value the driver refuses leaves its own choice
  VEX_DATAINFW after{};
  if (acc->GetSettings(after) != 0 || after.items[VexItem::kQuality].value < 0) return wanted;
  const int32_t chosen = after.items[VexItem::kQuality].value;
  if (DriverString(acc, VexStringKind::kQuality, chosen) == request.qualityName) return chosen;
  VEX_LISTHEADER header{};
  std::vector<VEX_LISTELEMENT> enabled;
  if (acc->GetList(VexExtItem::kQuality, header, enabled) == 0) {
    for (const VEX_LISTELEMENT& e : enabled)
      if (e.enabled && DriverString(acc, VexStringKind::kQuality, e.value) == request.qualityName)
        return e.value;
  } else {
    for (const IdName& q : state.qualityList)
      if (q.name == request.qualityName) return q.id;
  }
  return chosen;
}

}  // namespace

const std::vector<MediaSettingKey>& MediaSettingKeys() {
  static const std::vector<MediaSettingKey> keys = {
      {JKEY_PRINTER_MEDIA_INKDUTY, 40, true},     {JKEY_PRINTER_MEDIA_DRYTIME, 41, true},
      {JKEY_PRINTER_MEDIA_PAPERFEED, 42, true},   {JKEY_PRINTER_MEDIA_SUCTION, 43, false},
      {JKEY_PRINTER_MEDIA_THICKNESS, 44, true},   {JKEY_PRINTER_MEDIA_CUTCONTROL, 45, false},
      {JKEY_PRINTER_MEDIA_PLATENGAP, 46, false},  {JKEY_PRINTER_MEDIA_ROLLERTYPE, 47, false},
      {JKEY_PRINTER_MEDIA_ROLLTENSION, 48, false}};
  return keys;
}

int LookupIndex(const json& array, const char* idKey, const std::string& wanted,
                bool& substituted) {
  substituted = false;
  if (!array.is_array() || array.empty()) return -1;
  for (std::size_t i = 0; i < array.size(); ++i)
    if (Text(Member(array[i], idKey)) == wanted) return static_cast<int>(i);
  substituted = true;
  return 0;
}

int32_t ResolveOption(const json& list, int32_t value) {
  if (!list.is_array() || list.empty()) return 0;
  for (const json& v : list)
    if (Text(v) == std::to_string(value)) return value;
  const int32_t first = IdOfText(list[0]);
  return first < 0 ? 0 : first;
}

ColorModeFlags ColorFlags(const std::vector<int32_t>& colors, double v, bool tonrSupport) {
  ColorModeFlags f;
  f.cmm = true;
  for (int32_t c : colors) {
    if (c == 1 && v < 10) f.direct = true;
    if (c == 1005 && v >= 10) f.direct = true;
    if (c == 2) f.gray = true;
    if (c == 4 && tonrSupport) f.tonr = true;
    if (c == 1010 && v >= 10) f.film = true;
    if (c == 1015 && v >= 10) f.vibrant = true;
  }
  return f;
}

bool GeometryFromEntry(const json& entry, int32_t borderType, PageGeometry& g) {
  // Every coordinate is a length within the page limits; anything else
  // makes the entry invalid.
  auto rect = [&](const char* key, int32_t(&r)[4]) {
    const json& a = Member(entry, key);
    if (!a.is_array() || a.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
      if (!a[i].is_number() || !catalogunits::IsLength(a[i].get<double>())) return false;
      r[i] = RoundHalfUp32(a[i].get<double>());
    }
    return true;
  };
  int32_t paper[4], page[4], physical[4], print[4];  // top, left, bottom, right
  if (!rect("PaperRect", paper) || !rect("PageRect", page) || !rect("PhysicalPaperRect", physical))
    return false;
  if (paper[3] <= paper[1] || paper[2] <= paper[0] || page[3] < page[1] || page[2] < page[0])
    return false;
  const bool hasPrint = rect("PrintSize", print);
  g = PageGeometry();
  g.paperWidth = paper[3] - paper[1];
  g.paperHeight = paper[2] - paper[0];
  g.marginLeft = page[1] - paper[1];
  g.marginTop = page[0] - paper[0];
  g.marginRight = paper[3] - page[3];
  g.marginBottom = paper[2] - page[2];
  if (borderType != 2) return true;
  const json& factor = Member(entry, "BorderlessScalingFactor");
  if (factor.is_number()) {
    // A scaling factor enlarges the page by a few percent at most.
    constexpr double kMaxScaling = 4.0;
    if (!(factor.get<double>() > 0 && factor.get<double>() <= kMaxScaling)) return false;
    const double s = std::ceil(factor.get<double>() * 100.0) / 100.0;
    const double w = page[3] - page[1], h = page[2] - page[0];
    g.virtualWidth = RoundHalfUp32(w * s);
    g.virtualHeight = RoundHalfUp32(h * s);
    g.virtualOffsetX = RoundHalfUp32((w * s - w) / 2);
    g.virtualOffsetY = RoundHalfUp32((h * s - h) / 2);
  } else if (hasPrint) {
    g.virtualWidth = print[3] - print[1];
    g.virtualHeight = print[2] - print[0];
    g.virtualOffsetX = std::abs(print[1]);
    g.virtualOffsetY = std::abs(print[0]);
  } else {
    return false;
  }
  g.hasVirtual = true;
  return true;
}

std::vector<int32_t> RollWidthList(const std::vector<int32_t>& order, int32_t userMaxWidth) {
  static const int32_t kStandard[] = {6120, 5953, 5760, 4663, 3600, 2976, 1800, 1261};
  std::vector<int32_t> out = order;
  const int64_t limit = order.empty() ? userMaxWidth : static_cast<int64_t>(order.back()) - 1;
  for (int32_t w : kStandard)
    if (w <= limit) out.push_back(w);
  return out;
}

bool ResolveSettings(const PrinterSettingRequest& request, int32_t changeKind,
                     ResolutionState& state, JobContext& context) {
  try {
    MediaDatabase& db = MediaDatabase::Instance();
    if (!db.MediaLoaded()) return false;
    const std::shared_ptr<const JsonParameter> cacheDoc = db.MediaCache();
    const json& root = cacheDoc->Root();
    VEXAccessor* acc = CatalogVexAccessor();

    // 1. Media.
    const json& relation = Member(root, "RelationDatabase");
    bool substituted = false;
    const int32_t wantedMedia = request.media.present ? request.media.Int() : state.media;
    const int mi = LookupIndex(relation, "MediaID", IdText(wantedMedia), substituted);
    if (mi < 0) return false;
    const json& mediaEntry = relation[mi];
    state.media = IdOf(mediaEntry, "MediaID");
    state.mediaList.clear();
    for (const json& m : relation) {
      const int32_t id = IdOf(m, "MediaID");
      state.mediaList.push_back({id, MediaName(acc, id)});
    }

    // 2. Paper size.
    const bool userSize = request.IsUserDefinedSize();
    const std::string wantedSize =
        userSize ? catalogunits::UserSizeKey(request.userWidth.value, request.userHeight.value)
                 : IdText(request.paperSize.present ? request.paperSize.value : state.paperSize);
    const json& sizes = Member(mediaEntry, "SupportPaperSizes");
    const int si = LookupIndex(sizes, "PaperSizeID", wantedSize, substituted);
    if (si < 0) return false;
    if (substituted && changeKind == 3) return false;
    const json& sizeEntry = sizes[si];
    const std::string sizeKey = Text(Member(sizeEntry, "PaperSizeID"));
    state.userSizeKey.clear();
    if (sizeKey.rfind("256_", 0) == 0) {
      if (!catalogunits::ParseUserSizeKey(sizeKey, state.userWidth, state.userHeight)) return false;
      state.paperSize = (!substituted && userSize) ? request.paperSize.Int() : kVexUserDefinedSize;
      state.userSizeKey = sizeKey;
    } else {
      state.paperSize = IdOfText(Member(sizeEntry, "PaperSizeID"));
      if (state.paperSize < 0) return false;
      state.userWidth = state.userHeight = 0;
    }
    state.paperSizeList.clear();
    for (const json& s : Member(root, "PageSizeList")) {
      const int32_t id = IdOfText(s);
      if (id >= 0)
        state.paperSizeList.push_back({id, DriverString(acc, VexStringKind::kPaperSize, id)});
    }

    // 3. Paper source.
    const json& psi = Member(root, "PaperSourceInfo");
    const json& offered = Member(sizeEntry, "SupportPaperSources");
    const int64_t packed = request.paperSource.present
                               ? catalogunits::RoundHalfUp(request.paperSource.value)
                               : state.packedSource;
    int32_t source = static_cast<int32_t>(packed > 65535 ? packed / 65536 : packed);
    const int32_t feed = packed > 65535 ? static_cast<int32_t>(packed % 65536) : -1;
    if (source >= kExpandedOffset) source -= kExpandedOffset;
    const bool borderWanted =
        (request.borderType.present ? request.borderType.Int() : state.border) != 0;
    auto borderlessPossible = [&](const SourceVariants& v) {
      return v.borderless != -1 && OfferedIndex(offered, v.borderless) >= 0;
    };
    bool expanded = false;
    auto driverSourceOf = [&](int32_t src) {
      const SourceVariants v = VariantsOf(psi, src);
      expanded = false;
      const int oi = OfferedIndex(offered, src);
      const int32_t optionCount = oi >= 0 ? IdOf(offered[oi], "SourceOptionCount") : 0;
      if (v.expand != -1 && optionCount > 1) {
        expanded = true;
        if (borderWanted && v.expandBorderless != -1 &&
            OfferedIndex(offered, v.expandBorderless - kExpandedOffset) >= 0)
          return v.expandBorderless - kExpandedOffset;
        return v.expand - kExpandedOffset;
      }
      if (borderWanted && borderlessPossible(v)) return v.borderless;
      return src;
    };
    int32_t driverSource = driverSourceOf(source);
    int oi = LookupIndex(offered, "PaperSourceID", IdText(driverSource), substituted);
    if (oi < 0) return false;
    if (substituted && VariantsOf(psi, source).display == source) {
      oi = LookupIndex(offered, "PaperSourceID", IdText(source), substituted);
      driverSource = source;
      if (substituted) {
        source = IdOf(offered[oi], "PaperSourceID");
        driverSource = driverSourceOf(source);
        oi = LookupIndex(offered, "PaperSourceID", IdText(driverSource), substituted);
      }
    }
    const json& sourceEntry = offered[oi];
    driverSource = IdOf(sourceEntry, "PaperSourceID");
    const SourceVariants driverVariants = VariantsOf(psi, driverSource);
    const int32_t display = driverVariants.known && driverVariants.display != -1
                                ? driverVariants.display
                                : driverSource;
    state.driverSource = driverSource;
    state.expanded = expanded;
    state.packedSource = feed == -1 ? display : static_cast<int64_t>(display) * 65536 + feed;
    const SourceVariants displayVariants = VariantsOf(psi, display);
    const bool borderlessInForce =
        borderWanted && (driverSource != display || borderlessPossible(displayVariants));
    state.border = borderlessInForce
                       ? (request.borderType.present ? request.borderType.Int() : state.border)
                       : 0;
    state.paperSourceList.clear();
    if (psi.is_object())
      for (auto it = psi.begin(); it != psi.end(); ++it) {
        const int32_t id = catalogunits::IdentifierOrNone(ParseNumber(it.key()));
        if (id >= 0 && VariantsOf(psi, id).display == id)
          state.paperSourceList.push_back({id, DriverString(acc, VexStringKind::kPaperSource, id)});
      }

    // 4. Colour.
    const json& colors = Member(sourceEntry, "SupportColors");
    const int32_t wantedColor = request.color.present ? request.color.Int() : state.color;
    const int ci = LookupIndex(colors, "ColorID", IdText(wantedColor), substituted);
    if (ci < 0) return false;
    const json& colorEntry = colors[ci];
    state.color = IdOf(colorEntry, "ColorID");
    std::vector<int32_t> allowed;
    for (const json& c : colors) allowed.push_back(IdOf(c, "ColorID"));
    bool tonr = false;
    for (const json& o : Member(root, "EnableOption"))
      if (Text(o) == "TONRSupport") tonr = true;
    state.flags = ColorFlags(allowed, QENResourceInfo::Instance().VersionNumber(), tonr);

    // 5. Quality. Names need the driver in this source, media and ink.
    const json& qualities = Member(colorEntry, "SupportQualities");
    SelectItem(acc, VexItem::kPaperSource, driverSource);
    SelectItem(acc, VexItem::kMedia, state.media);
    SelectItem(acc, VexItem::kInk, state.color >= 1000 ? 1 : state.color);
    state.qualityList.clear();
    if (qualities.is_array())
      for (const json& q : qualities) {
        const int32_t id = IdOf(q, "QualityID");
        state.qualityList.push_back({id, DriverString(acc, VexStringKind::kQuality, id)});
      }
    if (state.qualityList.size() == 1 && state.qualityList[0].name.empty())
      state.qualityList[0].name = "-";
    int32_t wantedQuality = request.quality.present ? request.quality.Int() : state.quality;
    if (changeKind != 0 && changeKind != 1 && changeKind != 5)
      wantedQuality = DriverQualityChoice(acc, request, state, wantedQuality);
    const int qi = LookupIndex(qualities, "QualityID", IdText(wantedQuality), substituted);
    if (qi < 0) return false;
    const json& qualityEntry = qualities[qi];
    state.quality = IdOf(qualityEntry, "QualityID");
    state.qualityName.clear();
    for (const IdName& q : state.qualityList)
      if (q.id == state.quality) state.qualityName = q.name;

    // 6. Finishing options.
    auto optionList = [&](const json& list, int32_t item, std::vector<IdName>& out) {
      out.clear();
      if (!list.is_array()) return;
      for (const json& v : list) {
        const int32_t id = IdOfText(v);
        std::string name;
        if (acc) acc->GetExtensionString(item + 2000, id, name);
        out.push_back({id, name});
      }
    };
    state.overcoat =
        ResolveOption(Member(qualityEntry, "SupportOvercoats"),
                      request.overcoat.present ? request.overcoat.Int() : state.overcoat);
    state.glossSmooth =
        ResolveOption(Member(qualityEntry, "SupportGlossSmooth"),
                      request.glossSmooth.present ? request.glossSmooth.Int() : state.glossSmooth);
    state.bottomSmooth = ResolveOption(
        Member(qualityEntry, "SupportBottomSmooth"),
        request.bottomSmooth.present ? request.bottomSmooth.Int() : state.bottomSmooth);
    optionList(Member(qualityEntry, "SupportOvercoats"), 120, state.overcoatList);
    optionList(Member(qualityEntry, "SupportGlossSmooth"), 122, state.glossList);
    optionList(Member(qualityEntry, "SupportBottomSmooth"), 124, state.bottomList);

    // 7. User-defined size limits.
    const json& custom = Member(root, "CustomPaperInfo");
    state.customMaxWidth = LengthOf(Member(custom, "Maximum"), "Width");
    state.customMaxHeight = LengthOf(Member(custom, "Maximum"), "Height");
    state.customMinWidth = LengthOf(Member(custom, "Minimum"), "Width");
    state.customMinHeight = LengthOf(Member(custom, "Minimum"), "Height");

    // 8. Application priority.
    if (request.appPriority.present) state.appPriority = request.appPriority.Int();
    if (acc) acc->GetSettings(state.lastSettings), state.hasLastSettings = true;
    context.ReportPhase(ProgressPhase::kResolveSettings, 50);
    return true;
  } catch (...) {
    return false;
  }
}

bool DeriveInformation(const PrinterSettingRequest& request, ResolutionState& state,
                       DerivedInfo& info) {
  try {
    const std::shared_ptr<const JsonParameter> cacheDoc = MediaDatabase::Instance().MediaCache();
    const json& root = cacheDoc->Root();
    VEXAccessor* acc = CatalogVexAccessor();
    info = DerivedInfo();

    // Geometry: the expanded entry first when the source is expandable.
    const std::string sizeKey =
        state.userSizeKey.empty() ? IdText(state.paperSize) : state.userSizeKey;
    const json& bySource = Member(Member(root, "PageSizeInfo"), sizeKey.c_str());
    const json* entry = nullptr;
    if (state.expanded) {
      const json& e = Member(
          bySource, IdText(static_cast<double>(state.driverSource) + kExpandedOffset).c_str());
      if (e.is_object()) entry = &e;
    }
    if (!entry) {
      const json& e = Member(bySource, IdText(state.driverSource).c_str());
      if (!e.is_object()) return false;
      entry = &e;
    }
    if (!GeometryFromEntry(*entry, state.border, state.geometry)) return false;

    // Roll widths.
    std::vector<int32_t> order;
    for (const json& w : Member(Member(root, "RollPaperWidthInfo"), "Order")) {
      const double width = ParseNumber(Text(w));
      if (width > 0 && catalogunits::IsLength(width)) order.push_back(RoundHalfUp32(width));
    }
    state.rollWidths = RollWidthList(order, state.customMaxWidth);

    // Profile of the media.
    if (request.IsUserDefinedMedia()) {
      info.profilePath = request.profilePath;
      info.profileName = request.profileName;
    } else {
      const json& list = Member(Member(Member(root, "MediaInfo"), IdText(state.media).c_str()),
                                "ICCProfilePathInfo");
      if (!list.is_array() || list.empty()) return false;
      const json& wild = Member(Member(list[0], "-1"), "-1");
      if (!wild.is_object()) return false;
      info.profilePath = Text(Member(wild, "ICCProfilePath"));
      info.profileName = Text(Member(wild, "ICCProfileDescription"));
    }

    // Capabilities.
    const json& psi = Member(root, "PaperSourceInfo");
    const int32_t display = static_cast<int32_t>(
        state.packedSource > 65535 ? state.packedSource / 65536 : state.packedSource);
    const SourceVariants v = VariantsOf(psi, display);
    info.borderlessPossible =
        v.borderless != -1 && Member(bySource, IdText(v.borderless).c_str()).is_object();
    const json& attribute = Member(Member(psi, IdText(display).c_str()), "Attribute");
    info.rollSource = attribute.is_number() &&
                      (catalogunits::RoundHalfUp(attribute.get<double>()) & kVexAttributeRoll) != 0;
    VEX_ITEM block{};
    info.overcoat = acc && acc->GetExtensionItem(120, block) == 0;
    info.glossSmoothing = acc && acc->GetExtensionItem(122, block) == 0;
    info.bottomSmoothing = acc && acc->GetExtensionItem(124, block) == 0;
    auto range = std::make_unique<VEX_RANGEINFW>();
    if (acc && acc->GetRanges(*range) == 0 && range->capabilityCount > kVexCapabilityWideGamut &&
        kVexCapabilityWideGamut < 30)
      info.extendedColorSpace = range->capabilities[kVexCapabilityWideGamut].enabled != 0;
    info.mediaInstaller = ReadMmsSupport(DriverString(acc, VexStringKind::kDataFile, 0));
    int32_t user = 0;
    if (acc && acc->QueryExtension(kVexQueryUserDefinedMedia, state.media, user) == 0)
      info.userDefinedMedia = user == 1;
    else
      info.userDefinedMedia = state.media >= 912 && state.media <= 999;
    for (const json& o : Member(root, "EnableOption"))
      if (Text(o) == "AppPrioritySupport") info.appPriority = true;
    info.printerType =
        acc && acc->PrinterType()->printerClass != 0 ? acc->PrinterType()->printerType : 2;
    try {
      if (std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler())
        if (std::optional<platform::SpoolQueue> q = spooler->FindQueue(state.printerID))
          info.modelName = q->driverName;
    } catch (...) {
    }

    // Media settings: the driver's current values, the request's for a
    // user-defined media.
    for (const MediaSettingKey& k : MediaSettingKeys()) {
      MediaSettingInfo s;
      s.key = k.key;
      s.item = k.item;
      s.ranged = k.ranged;
      VEX_ITEM item{};
      if (acc && acc->GetExtensionItem(k.item, item) == 0) {
        s.supported = true;
        s.current = item.value;
        VEX_LISTHEADER header{};
        std::vector<VEX_LISTELEMENT> values;
        if (acc->GetList(k.item, header, values) == 0) {
          if (k.ranged) {
            s.minimum = header.minimum;
            s.maximum = header.maximum;
          } else {
            for (const VEX_LISTELEMENT& e : values) {
              if (!e.enabled) continue;
              std::string name;
              acc->GetExtensionString(k.item + 2000, e.value, name);
              s.values.push_back({e.value, name});
            }
          }
        }
        if (request.IsUserDefinedMedia()) {
          const auto it = request.mediaSettings.find(k.key);
          if (it != request.mediaSettings.end()) s.current = RoundHalfUp32(it->second);
        }
      }
      info.mediaSettings.push_back(std::move(s));
    }
    return true;
  } catch (...) {
    return false;
  }
}
