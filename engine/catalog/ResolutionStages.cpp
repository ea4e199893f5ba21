/*
 * Runs the resolution stages, which walk the loaded catalogue cache from media to paper size,
 * paper source, colour, quality and finishing options. Each stage takes the request's value when
 * present, else the state's current one, and looks it up in the entry chosen by the stage before.
 * It stores a pointer to its chosen entry in the context, so the stages must run in that order,
 * and a stage that returns false stops before setting its entry. Each stage also rebuilds the
 * choice list it offers, with names from the driver.
 */
#include "engine/catalog/ResolutionStages.h"

#include <string>
#include <vector>

#include "engine/catalog/CacheValues.h"
#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/DriverNames.h"
#include "engine/catalog/DriverQualityChoice.h"
#include "engine/catalog/PaperSourceVariants.h"
#include "engine/catalog/QENResourceInfo.h"
#include "engine/catalog/ResolutionRules.h"
#include "engine/catalog/VEXAccessor.h"

namespace {

using json = nlohmann::json;
using cachevalues::IdOf;
using cachevalues::IdOfText;
using cachevalues::LengthOf;
using cachevalues::Member;
using cachevalues::Text;
using catalogunits::IdText;

// Finishing option values are named by the extension string of this kind
// plus the option's item number.
constexpr int32_t kOptionNameKind = 2000;

// The request's value when it carries one, else the state's.
int32_t Wanted(const RequestNumber& requested, int32_t current) {
  // The request's double is rounded half up, so 2.5 asks for 3.
  return requested.present ? requested.Int() : current;
}

// Whether the quality follows the driver's own choice for a change kind.
bool AsksDriverForQuality(ChangeKind kind) {
  // A full refresh, a printer change or a quality change keeps the asked or current quality. Every
  // other change kind lets the driver pick.
  return kind != ChangeKind::kFullRefresh && kind != ChangeKind::kPrinter &&
         kind != ChangeKind::kQuality;
}

// The size of sizeEntry into the state: a "256_W_H" key as user size 256
// (or the requested user size identifier when that was found as asked),
// else the size identifier.
bool TakePaperSize(const json& sizeEntry, const PrinterSettingRequest& request, bool substituted,
                   ResolutionState& state) {
  const std::string sizeKey = Text(Member(sizeEntry, "PaperSizeID"));
  state.userSizeKey.clear();
  // A key beginning "256_" names a user size by its dimensions, and ParseUserSizeKey fills the
  // state's width and height from it.
  if (sizeKey.rfind("256_", 0) == 0) {
    if (!catalogunits::ParseUserSizeKey(sizeKey, state.userWidth, state.userHeight)) return false;
    // The request's own user size identifier survives only when the lookup matched it exactly. A
    // substituted user size is reported as kVexUserDefinedSize.
    state.paperSize = (!substituted && request.IsUserDefinedSize()) ? request.paperSize.Int()
                                                                    : kVexUserDefinedSize;
    state.userSizeKey = sizeKey;
    return true;
  }
  // A size identifier that does not read as a number (negative) fails the stage.
  state.paperSize = IdOfText(Member(sizeEntry, "PaperSizeID"));
  if (state.paperSize < 0) return false;
  // Zeroing the user dimensions keeps an earlier user size from lingering beside a standard size.
  state.userWidth = state.userHeight = 0;
  return true;
}

// Chooses the driver source that stands for a source on the resolved size:
// for a source with several options its expanded variant (borderless when
// wanted and offered), else its borderless variant when wanted and offered,
// else the source itself.
struct DriverSourceChooser {
  const json& info;     // PaperSourceInfo
  const json& offered;  // the size's SupportPaperSources
  bool borderlessWanted;

  bool BorderlessPossible(const SourceVariants& v) const {
    // A borderless variant counts only when it exists (not -1) and the size offers it.
    return v.borderless != -1 && OfferedIndex(offered, v.borderless) >= 0;
  }

  int32_t Choose(int32_t source, bool& expanded) const {
    const SourceVariants v = VariantsOf(info, source);
    expanded = false;
    const int oi = OfferedIndex(offered, source);
    // SourceOptionCount is read only for an offered source. An unoffered source counts as having
    // no options, so it is never expanded.
    const int32_t optionCount = oi >= 0 ? IdOf(offered[oi], "SourceOptionCount") : 0;
    if (v.expand != -1 && optionCount > 1) {
      expanded = true;
      if (borderlessWanted && v.expandBorderless != -1 &&
          OfferedIndex(offered, v.expandBorderless - kExpandedSourceOffset) >= 0)
        return v.expandBorderless - kExpandedSourceOffset;
      return v.expand - kExpandedSourceOffset;
    }
    if (borderlessWanted && BorderlessPossible(v)) return v.borderless;
    return source;
  }
};

// Index in the offered sources of the driver source for source; -1 when
// none is offered. When the variant chosen is not offered and source is a
// display source, the plain source is looked up instead, and when that is
// not offered either, the first offered source is adopted and its variant
// chosen and looked up again.
int FindDriverSource(const DriverSourceChooser& chooser, int32_t source, bool& expanded) {
  const json& offered = chooser.offered;
  bool substituted = false;
  int oi =
      LookupIndex(offered, "PaperSourceID", IdText(chooser.Choose(source, expanded)), substituted);
  // An empty or missing offer list gives -1. An exact hit is accepted as found. So is a
  // substituted hit when the source is not its own display source.
  if (oi < 0 || !substituted || VariantsOf(chooser.info, source).display != source) return oi;
  // Otherwise the plain source is tried on its own.
  oi = LookupIndex(offered, "PaperSourceID", IdText(source), substituted);
  if (!substituted) return oi;
  // When the plain source is missing too, the first offered source (index 0 after substitution) is
  // adopted. Its own variant is then chosen, which also resets expanded.
  const int32_t adopted = IdOf(offered[oi], "PaperSourceID");
  return LookupIndex(offered, "PaperSourceID", IdText(chooser.Choose(adopted, expanded)),
                     substituted);
}

// The sources of PaperSourceInfo that are their own display source, with
// their driver names.
void ListDisplaySources(VEXAccessor* driver, const json& info, std::vector<IdName>& out) {
  out.clear();
  if (!info.is_object()) return;
  for (auto it = info.begin(); it != info.end(); ++it) {
    // PaperSourceInfo keys are identifiers as text. A key that does not parse gives a negative
    // identifier and is skipped.
    const int32_t id = catalogunits::IdentifierOrNone(catalogunits::ParseNumber(it.key()));
    if (id >= 0 && VariantsOf(info, id).display == id)
      out.push_back({id, DriverString(driver, VexStringKind::kPaperSource, id)});
  }
}

// Option values with their driver names.
void ListOptions(VEXAccessor* driver, const json& list, int32_t item, std::vector<IdName>& out) {
  out.clear();
  if (!list.is_array()) return;
  for (const json& v : list) {
    const int32_t id = IdOfText(v);
    std::string name;
    // Without a driver, the option is listed with an empty name.
    if (driver) driver->GetExtensionString(item + kOptionNameKind, id, name);
    out.push_back({id, name});
  }
}

}  // namespace

bool ResolveMedia(ResolutionContext& context) {
  ResolutionState& state = context.state;
  const json& relation = Member(context.cache, "RelationDatabase");
  bool substituted = false;
  const int32_t wanted = Wanted(context.request.media, state.media);
  // An unknown media falls back to the first entry of RelationDatabase, so only an empty or
  // missing database fails.
  const int mi = LookupIndex(relation, "MediaID", IdText(wanted), substituted);
  if (mi < 0) return false;
  // The pointer refers into the cache, which must stay unchanged while the later stages use it.
  context.mediaEntry = &relation[mi];
  state.media = IdOf(*context.mediaEntry, "MediaID");
  state.mediaList.clear();
  // The media list offers every relation entry, not only the chosen one.
  for (const json& m : relation) {
    const int32_t id = IdOf(m, "MediaID");
    state.mediaList.push_back({id, MediaName(context.driver, id)});
  }
  return true;
}

bool ResolvePaperSize(ResolutionContext& context) {
  const PrinterSettingRequest& request = context.request;
  ResolutionState& state = context.state;
  // A user-defined size is looked up by the key built from the requested width and height. A
  // standard size is looked up by its identifier text.
  const std::string wanted =
      request.IsUserDefinedSize()
          ? catalogunits::UserSizeKey(request.userWidth.value, request.userHeight.value)
          : IdText(request.paperSize.present ? request.paperSize.value : state.paperSize);
  const json& sizes = Member(*context.mediaEntry, "SupportPaperSizes");
  bool substituted = false;
  const int si = LookupIndex(sizes, "PaperSizeID", wanted, substituted);
  if (si < 0) return false;
  // When the paper size itself is being changed, a size the media does not support is refused
  // rather than replaced by the first one.
  if (substituted && context.changeKind == ChangeKind::kPaperSize) return false;
  context.sizeEntry = &sizes[si];
  if (!TakePaperSize(*context.sizeEntry, request, substituted, state)) return false;
  state.paperSizeList.clear();
  // The size list comes from the cache's PageSizeList, whatever the media supports. Identifiers
  // that do not read are dropped.
  for (const json& s : Member(context.cache, "PageSizeList")) {
    const int32_t id = IdOfText(s);
    if (id >= 0)
      state.paperSizeList.push_back(
          {id, DriverString(context.driver, VexStringKind::kPaperSize, id)});
  }
  return true;
}

bool ResolvePaperSource(ResolutionContext& context) {
  const PrinterSettingRequest& request = context.request;
  ResolutionState& state = context.state;
  const json& info = Member(context.cache, "PaperSourceInfo");
  const json& offered = Member(*context.sizeEntry, "SupportPaperSources");
  const int64_t packed = request.paperSource.present
                             ? catalogunits::RoundHalfUp(request.paperSource.value)
                             : state.packedSource;
  int32_t source = PackedPaperSource(packed);
  const int32_t feed = PackedFeedSource(packed);
  // The packed value carries both the source and the feed. An expanded identifier is brought back
  // to its base before the search, and Choose reapplies the expansion.
  if (source >= kExpandedSourceOffset) source -= kExpandedSourceOffset;
  const int32_t requestedBorder = Wanted(request.borderType, state.border);
  // Any non-zero border type asks for borderless.
  const DriverSourceChooser chooser{info, offered, requestedBorder != 0};

  bool expanded = false;
  const int oi = FindDriverSource(chooser, source, expanded);
  if (oi < 0) return false;
  context.sourceEntry = &offered[oi];
  const int32_t driverSource = IdOf(*context.sourceEntry, "PaperSourceID");
  const SourceVariants driverVariants = VariantsOf(info, driverSource);
  // The state records the display source, so the front end sees the source it listed even when the
  // driver uses a variant of it.
  const int32_t display =
      driverVariants.known && driverVariants.display != -1 ? driverVariants.display : driverSource;
  state.driverSource = driverSource;
  state.expanded = expanded;
  state.packedSource = PackSource(display, feed);
  // Borderless stays in force when the driver source is a variant of the display source, or when
  // the display source has an offered borderless variant. Otherwise the border falls back to 0
  // (with border).
  const bool borderlessInForce =
      chooser.borderlessWanted &&
      (driverSource != display || chooser.BorderlessPossible(VariantsOf(info, display)));
  state.border = borderlessInForce ? requestedBorder : 0;
  ListDisplaySources(context.driver, info, state.paperSourceList);
  return true;
}

bool ResolveColor(ResolutionContext& context) {
  ResolutionState& state = context.state;
  const json& colors = Member(*context.sourceEntry, "SupportColors");
  bool substituted = false;
  const int32_t wanted = Wanted(context.request.color, state.color);
  // The colour falls back to the source's first supported colour.
  const int ci = LookupIndex(colors, "ColorID", IdText(wanted), substituted);
  if (ci < 0) return false;
  context.colorEntry = &colors[ci];
  state.color = IdOf(*context.colorEntry, "ColorID");
  std::vector<int32_t> allowed;
  for (const json& c : colors) allowed.push_back(IdOf(c, "ColorID"));
  // The flags depend on the loaded enhancement description's version. LoadQENResourceFile must
  // therefore run before this stage for the version-dependent colours to be flagged; with nothing
  // loaded, the version is 0.
  state.flags = ColorFlags(allowed, QENResourceInfo::Instance().VersionNumber(),
                           cachevalues::EnablesOption(context.cache, "TONRSupport"));
  return true;
}

bool ResolveQuality(ResolutionContext& context) {
  ResolutionState& state = context.state;
  VEXAccessor* driver = context.driver;
  const json& qualities = Member(*context.colorEntry, "SupportQualities");
  // The driver names a quality for the source, media and ink selected.
  SelectDriverItem(driver, VexItem::kPaperSource, state.driverSource);
  SelectDriverItem(driver, VexItem::kMedia, state.media);
  SelectDriverItem(driver, VexItem::kInk, InkValue(state.color));
  state.qualityList.clear();
  if (qualities.is_array())
    for (const json& q : qualities) {
      const int32_t id = IdOf(q, "QualityID");
      state.qualityList.push_back({id, DriverString(driver, VexStringKind::kQuality, id)});
    }
  // A single quality without a driver name is shown as "-" so that the list never offers a blank
  // choice.
  if (state.qualityList.size() == 1 && state.qualityList[0].name.empty())
    state.qualityList[0].name = "-";

  int32_t wanted = Wanted(context.request.quality, state.quality);
  // For the other change kinds, the driver's own choice replaces the wanted quality. The lookup
  // below still checks it against the supported list and substitutes the first quality when it is
  // not listed.
  if (AsksDriverForQuality(context.changeKind))
    wanted = DriverQualityChoice(driver, context.request, state, wanted);
  bool substituted = false;
  const int qi = LookupIndex(qualities, "QualityID", IdText(wanted), substituted);
  if (qi < 0) return false;
  context.qualityEntry = &qualities[qi];
  state.quality = IdOf(*context.qualityEntry, "QualityID");
  state.qualityName.clear();
  // The name is taken from the list built above, so it carries any "-" substitute.
  for (const IdName& q : state.qualityList)
    if (q.id == state.quality) state.qualityName = q.name;
  return true;
}

void ResolveFinishingOptions(ResolutionContext& context) {
  const PrinterSettingRequest& request = context.request;
  ResolutionState& state = context.state;
  const json& overcoats = Member(*context.qualityEntry, "SupportOvercoats");
  const json& glossSmooths = Member(*context.qualityEntry, "SupportGlossSmooth");
  const json& bottomSmooths = Member(*context.qualityEntry, "SupportBottomSmooth");
  // Each option keeps its wanted value when listed, else takes the first listed value, or 0 when
  // the quality lists none.
  state.overcoat = ResolveOption(overcoats, Wanted(request.overcoat, state.overcoat));
  state.glossSmooth = ResolveOption(glossSmooths, Wanted(request.glossSmooth, state.glossSmooth));
  state.bottomSmooth =
      ResolveOption(bottomSmooths, Wanted(request.bottomSmooth, state.bottomSmooth));
  ListOptions(context.driver, overcoats, VexExtItem::kOvercoat, state.overcoatList);
  ListOptions(context.driver, glossSmooths, VexExtItem::kGlossSmoothing, state.glossList);
  ListOptions(context.driver, bottomSmooths, VexExtItem::kBottomSmoothing, state.bottomList);
}

void ReadUserSizeLimits(ResolutionContext& context) {
  ResolutionState& state = context.state;
  const json& custom = Member(context.cache, "CustomPaperInfo");
  // The limits come from CustomPaperInfo alone and do not depend on any stage above.
  state.customMaxWidth = LengthOf(Member(custom, "Maximum"), "Width");
  state.customMaxHeight = LengthOf(Member(custom, "Maximum"), "Height");
  state.customMinWidth = LengthOf(Member(custom, "Minimum"), "Width");
  state.customMinHeight = LengthOf(Member(custom, "Minimum"), "Height");
}

void TakeApplicationPriority(ResolutionContext& context) {
  // Without a request value, the earlier priority is kept.
  if (context.request.appPriority.present)
    context.state.appPriority = context.request.appPriority.Int();
}

void RememberDriverSettings(ResolutionContext& context) {
  // Without a driver, the earlier snapshot and its flag are left as they were.
  if (!context.driver) return;
  context.driver->GetSettings(context.state.lastSettings);
  context.state.hasLastSettings = true;
}
