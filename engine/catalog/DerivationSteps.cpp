/*
 * Derives what the print dialog shows beside the resolved choices, each step reading one
 * DerivationContext: the resolved state, the loaded media cache and the catalogue's driver
 * accessor, which may be null. Geometry and roll widths are written back into the state, while the
 * profile, capabilities and media settings go into the derived info. Cache lookups go through
 * Member with identifiers turned into text by IdText, so each lookup depends on the resolved size,
 * source or media. When a driver query fails or no accessor is bound, the field keeps its default
 * or falls back to a cache-based value instead of failing the step.
 */
#include "engine/catalog/DerivationSteps.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/CacheValues.h"
#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/DriverNames.h"
#include "engine/catalog/MmsSupport.h"
#include "engine/catalog/PaperSourceVariants.h"
#include "engine/catalog/ResolutionRules.h"
#include "engine/catalog/VEXAccessor.h"
#include "platform/spooler/Spooler.h"

namespace {

using json = nlohmann::json;
using cachevalues::Member;
using cachevalues::Text;
using catalogunits::IdText;
using catalogunits::RoundHalfUp32;

// Media identifiers the driver reserves for user-defined media, for drivers
// that cannot be asked.
constexpr int32_t kFirstUserMedia = 912, kLastUserMedia = 999;
// Added to a media setting's item to give the string kind that names each value in its list, as
// ReadMediaSetting does.
constexpr int32_t kMediaSettingNameKind = 2000;
// The printer type when the driver does not tell it.
constexpr int32_t kDefaultPrinterType = 2;

// The PageSizeInfo entries of the resolved size, by driver source.
const json& SizeInfoBySource(const DerivationContext& context) {
  const ResolutionState& state = context.state;
  // A user-defined size is keyed by its user size key, any other by the paper size identifier as
  // text; the members of the entry found are driver sources.
  const std::string sizeKey =
      state.userSizeKey.empty() ? IdText(state.paperSize) : state.userSizeKey;
  return Member(Member(context.cache, "PageSizeInfo"), sizeKey.c_str());
}

// Borderless and roll capabilities of the resolved display source.
void SourceCapabilities(DerivationContext& context) {
  const json& info = Member(context.cache, "PaperSourceInfo");
  // The display source is unpacked from packedSource; VariantsOf gives its borderless variant,
  // which is -1 when it has none.
  const int32_t display = PackedPaperSource(context.state.packedSource);
  const SourceVariants v = VariantsOf(info, display);
  // Borderless is possible only when that variant exists and the resolved size has an object entry
  // for it.
  context.info.borderlessPossible =
      v.borderless != -1 &&
      Member(SizeInfoBySource(context), IdText(v.borderless).c_str()).is_object();
  // Attribute is rounded half up before the roll bit is tested, so 2.6 and 3.0 both test as 3; a
  // non-numeric attribute means no roll source.
  const json& attribute = Member(Member(info, IdText(display).c_str()), "Attribute");
  context.info.rollSource =
      attribute.is_number() &&
      (catalogunits::RoundHalfUp(attribute.get<double>()) & kVexAttributeRoll) != 0;
}

// What the driver offers: finishing options, extended colour space, the
// media installer, whether the media is user-defined, the printer type.
void DriverCapabilities(DerivationContext& context) {
  VEXAccessor* driver = context.driver;
  DerivedInfo& info = context.info;
  // One scratch item serves all three probes; only whether each GetExtensionItem call succeeds
  // matters, not what it fills in.
  VEX_ITEM block{};
  info.overcoat = driver && driver->GetExtensionItem(VexExtItem::kOvercoat, block) == 0;
  info.glossSmoothing = driver && driver->GetExtensionItem(VexExtItem::kGlossSmoothing, block) == 0;
  info.bottomSmoothing =
      driver && driver->GetExtensionItem(VexExtItem::kBottomSmoothing, block) == 0;
  auto range = std::make_unique<VEX_RANGEINFW>();
  // extendedColorSpace keeps its default false unless the ranges can be read and list the
  // wide-gamut capability.
  if (driver && driver->GetRanges(*range) == 0 &&
      range->capabilityCount > kVexCapabilityWideGamut && kVexCapabilityWideGamut < 30)
    info.extendedColorSpace = range->capabilities[kVexCapabilityWideGamut].enabled != 0;
  info.mediaInstaller = ReadMmsSupport(DriverString(driver, VexStringKind::kDataFile, 0));
  const int32_t media = context.state.media;
  int32_t user = 0;
  // The driver is asked first; only when it cannot answer does the reserved range decide, so media
  // 950 counts as user-defined and 911 does not.
  if (driver && driver->QueryExtension(kVexQueryUserDefinedMedia, media, user) == 0)
    info.userDefinedMedia = user == 1;
  else
    info.userDefinedMedia = media >= kFirstUserMedia && media <= kLastUserMedia;
  // With no driver, or a printerClass of 0, the type is kDefaultPrinterType.
  info.printerType = driver && driver->PrinterType()->printerClass != 0
                         ? driver->PrinterType()->printerType
                         : kDefaultPrinterType;
}

// The driver name of the printer's queue; empty when the spooler cannot
// tell it.
std::string ModelName(const std::string& printerID) {
  // No spooler, or no queue with that name, leaves the model name empty.
  if (std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler())
    if (std::optional<platform::SpoolQueue> q = spooler->FindQueue(printerID)) return q->driverName;
  return {};
}

// One media setting as the driver holds it.
MediaSettingInfo ReadMediaSetting(VEXAccessor* driver, const MediaSettingKey& key) {
  MediaSettingInfo s;
  // Key, item and ranged flag are copied first so that even an unsupported setting carries them.
  s.key = key.key;
  s.item = key.item;
  s.ranged = key.ranged;
  VEX_ITEM item{};
  // A setting the driver cannot give stays unsupported with current 0.
  if (!driver || driver->GetExtensionItem(key.item, item) != 0) return s;
  s.supported = true;
  s.current = item.value;
  VEX_LISTHEADER header{};
  std::vector<VEX_LISTELEMENT> values;
  // When the list cannot be read, the setting stays supported with its current value but no bounds
  // or values.
  if (driver->GetList(key.item, header, values) != 0) return s;
  // A ranged setting keeps only the header's bounds and ignores the elements.
  if (key.ranged) {
    s.minimum = header.minimum;
    s.maximum = header.maximum;
    return s;
  }
  for (const VEX_LISTELEMENT& e : values) {
    // Disabled values are left out; the result of naming a value is not checked.
    if (!e.enabled) continue;
    std::string name;
    driver->GetExtensionString(key.item + kMediaSettingNameKind, e.value, name);
    s.values.push_back({e.value, name});
  }
  return s;
}

}  // namespace

bool DeriveGeometry(DerivationContext& context) {
  const ResolutionState& state = context.state;
  const json& bySource = SizeInfoBySource(context);
  const json* entry = nullptr;
  // An expanded state tries the source offset by kExpandedSourceOffset first and falls back to the
  // plain source when that entry is not an object.
  if (state.expanded) {
    const json& e = Member(
        bySource, IdText(static_cast<double>(state.driverSource) + kExpandedSourceOffset).c_str());
    if (e.is_object()) entry = &e;
  }
  if (!entry) {
    const json& e = Member(bySource, IdText(state.driverSource).c_str());
    // Without an entry for the plain source there is no geometry, and the derivation fails.
    if (!e.is_object()) return false;
    entry = &e;
  }
  return GeometryFromEntry(*entry, state.border, context.state.geometry);
}

void DeriveRollWidths(DerivationContext& context) {
  std::vector<int32_t> order;
  // Widths are stored as text; only positive values that IsLength accepts are kept, rounded half
  // up, so "609.6" becomes 610, before RollWidthList applies the custom maximum width.
  for (const json& w : Member(Member(context.cache, "RollPaperWidthInfo"), "Order")) {
    const double width = catalogunits::ParseNumber(Text(w));
    if (width > 0 && catalogunits::IsLength(width)) order.push_back(RoundHalfUp32(width));
  }
  context.state.rollWidths = RollWidthList(order, context.state.customMaxWidth);
}

bool DeriveProfile(DerivationContext& context) {
  DerivedInfo& info = context.info;
  // A user-defined media takes its profile from the request without looking at the cache, so this
  // step never fails for it.
  if (context.request.IsUserDefinedMedia()) {
    info.profilePath = context.request.profilePath;
    info.profileName = context.request.profileName;
    return true;
  }
  const json& media =
      Member(Member(context.cache, "MediaInfo"), IdText(context.state.media).c_str());
  const json& list = Member(media, "ICCProfilePathInfo");
  if (!list.is_array() || list.empty()) return false;
  // Only the first array element is used, under "-1" and then "-1"; if any level is missing, the
  // step fails.
  const json& wild = Member(Member(list[0], "-1"), "-1");
  if (!wild.is_object()) return false;
  info.profilePath = Text(Member(wild, "ICCProfilePath"));
  info.profileName = Text(Member(wild, "ICCProfileDescription"));
  return true;
}

void DeriveCapabilities(DerivationContext& context) {
  SourceCapabilities(context);
  DriverCapabilities(context);
  context.info.appPriority = cachevalues::EnablesOption(context.cache, "AppPrioritySupport");
  // The model name comes from the spooler queue of printerID, not from the driver.
  context.info.modelName = ModelName(context.state.printerID);
}

void DeriveMediaSettings(DerivationContext& context) {
  const PrinterSettingRequest& request = context.request;
  for (const MediaSettingKey& k : MediaSettingKeys()) {
    MediaSettingInfo s = ReadMediaSetting(context.driver, k);
    // There is one entry per key, in MediaSettingKeys order, whether supported or not; a request
    // value replaces the driver's only for supported settings of a user-defined media, rounded
    // half up.
    if (s.supported && request.IsUserDefinedMedia()) {
      const auto it = request.mediaSettings.find(k.key);
      if (it != request.mediaSettings.end()) s.current = RoundHalfUp32(it->second);
    }
    context.info.mediaSettings.push_back(std::move(s));
  }
}
