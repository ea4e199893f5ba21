/*
 * Writes a print request's resolved settings into the printer driver through the setting wrapper,
 * and reads back what the driver offers. Main items go one at a time through WriteItem. Extension
 * items go through SetExtensionItem. ApplyRequest writes in a fixed order: paper source, paper
 * size, media, ink, quality, options, then copies. A refused main item stops it, while the
 * options' results are not checked.
 */
#include "engine/print/DriverSettings.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/catalog/CVEXPrinterSettingWrapper.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/color/TONRSettings.h"

namespace driversettings {

namespace {

constexpr int32_t kItemAutoMedia = 280;
constexpr int32_t kItemOvercoat = 120;
constexpr int32_t kItemGlossSmoothing = 122;
constexpr int32_t kItemAppPriority = 123;
constexpr int32_t kItemBottomSmoothing = 124;
constexpr int32_t kExtItemColorVariant = 1;
// The driver's toning ink and its toning items, 53 to 59 in the order handed.
constexpr int32_t kToningInk = 4;
constexpr int32_t kExtItemToningFirst = 53;
// The lowest tone (gamma 1.40); the driver counts tones from it.
constexpr int32_t kToneTypeLowest = 140;

// The block is zeroed except for `item`, which carries the value, the set flag and the user size.
// The user size is non-zero only when a user-defined size is passed.
bool WriteItem(CVEXPrinterSettingWrapper& w, int item, int32_t value, int32_t userHeight = 0,
               int32_t userWidth = 0) {
  VEX_DATAINFW data{};
  data.items[item].value = value;
  data.items[item].set = 1;
  data.items[item].userHeight = userHeight;
  data.items[item].userWidth = userWidth;
  return w.SetSettings(data);
}

// True only when the driver's list for the item holds an enabled element of that value, and the
// first element of that value decides. A missing accessor, a failed list or an absent value give
// false.
bool ListOffers(CVEXPrinterSettingWrapper& w, int32_t item, int32_t value) {
  VEXAccessor* a = w.Accessor();
  if (!a) return false;
  VEX_LISTHEADER header{};
  std::vector<VEX_LISTELEMENT> elements;
  if (a->GetList(item, header, elements) != 0) return false;
  for (const VEX_LISTELEMENT& e : elements)
    if (e.value == value) return e.enabled != 0;
  return false;
}

void SetOption(CVEXPrinterSettingWrapper& w, int32_t item, int32_t value) {
  VEX_ITEM block{};
  block.value = value;
  block.set = 1;
  w.SetExtensionItem(item, block);  // failures are ignored
}

}  // namespace

bool ApplyRequest(CVEXPrinterSettingWrapper& w, const PrinterSettingRequest& request,
                  const ResolutionState& state) {
  // The packed source is written first. When border is non-zero and the state has a driver source
  // (>= 0), that source is written over it.
  int32_t source = static_cast<int32_t>(state.packedSource);
  if (!WriteItem(w, VexItem::kPaperSource, source)) return false;
  if (state.border != 0 && state.driverSource >= 0) {
    source = state.driverSource;
    if (!WriteItem(w, VexItem::kPaperSource, source)) return false;
  }
  int32_t userH = 0, userW = 0;
  const bool userSize = state.userWidth > 0 && state.userHeight > 0;
  // A user size is used only when both sides are positive; note the converted sizes come back
  // height first.
  if (userSize) w.ToTenthMillimetres(state.userWidth, state.userHeight, userH, userW);
  const int32_t size = userSize ? kVexUserDefinedSize : state.paperSize;
  // When the size is refused, only a non-zero border with a user size retries. The borderless item
  // is set to 1, the size is written again, then the borderless item is set to 2, and any refusal
  // there fails the request.
  if (!WriteItem(w, VexItem::kPaperSize, size, userH, userW)) {
    if (state.border == 0 || !userSize) return false;
    if (!WriteItem(w, VexItem::kBorderless, 1) ||
        !WriteItem(w, VexItem::kPaperSize, size, userH, userW) ||
        !WriteItem(w, VexItem::kBorderless, 2)) {
      return false;
    }
  }
  // User-defined media write their base media instead of the resolved one.
  const int32_t media = request.IsUserDefinedMedia() ? state.baseMedia : state.media;
  if (!WriteItem(w, VexItem::kMedia, media)) return false;
  // This option is written only when the driver lists that value as enabled.
  if (ListOffers(w, kItemAutoMedia, 3)) SetOption(w, kItemAutoMedia, 3);
  if (!WriteItem(w, VexItem::kInk, state.color)) return false;
  if (!WriteItem(w, VexItem::kQuality, state.quality)) return false;
  // These options go through SetOption, so one that the driver refuses does not stop the others or
  // the copies.
  SetOption(w, kItemOvercoat, state.overcoat);
  SetOption(w, kItemGlossSmoothing, state.glossSmooth);
  SetOption(w, kItemBottomSmoothing, state.bottomSmooth);
  SetOption(w, kItemAppPriority, state.appPriority);
  // Copies default to 1 and never go below it: a request of 0 or -2 writes 1.
  const int32_t copies = request.copies.present ? std::max(1, request.copies.Int()) : 1;
  return WriteItem(w, VexItem::kCopies, copies);
}

// The keys present in the request are written in MediaSettingKeys order. The first refusal returns
// false and leaves the earlier ones written.
bool ApplyUserMediaSettings(CVEXPrinterSettingWrapper& w, const PrinterSettingRequest& request) {
  for (const MediaSettingKey& k : MediaSettingKeys()) {
    const auto it = request.mediaSettings.find(k.key);
    if (it == request.mediaSettings.end()) continue;
    VEX_ITEM block{};
    block.value = static_cast<int32_t>(it->second);
    block.set = 1;
    if (!w.SetExtensionItem(k.item, block)) return false;
  }
  return true;
}

bool PrinterInAdobeRGB(CVEXPrinterSettingWrapper& w) {
  auto range = std::make_unique<VEX_RANGEINFW>();
  if (!w.GetRanges(*range)) return false;
  // True only when the ranges can be read and the wide-gamut capability is enabled.
  return range->capabilities[kVexCapabilityWideGamut].enabled != 0;
}

bool OffersColorValue(CVEXPrinterSettingWrapper& w, int32_t v) {
  return ListOffers(w, kExtItemColorVariant, v);
}

bool SetColorValue(CVEXPrinterSettingWrapper& w, int32_t v) {
  VEX_ITEM block{};
  block.value = v;
  block.set = 1;
  return w.SetExtensionItem(kExtItemColorVariant, block);
}

bool ApplyToningSettings(CVEXPrinterSettingWrapper& w, const TONRParameters& toning) {
  // The toning items apply with the toning ink, which only some media offer.
  auto range = std::make_unique<VEX_RANGEINFW>();
  if (!w.GetRanges(*range)) return false;
  bool offered = false;
  // Only the first three inks are checked, and a negative count checks none.
  for (int32_t i = 0; i < std::clamp(range->inkCount, 0, 3); ++i)
    offered = offered || (range->inks[i].value == kToningInk && range->inks[i].enabled != 0);
  // When the toning ink is not offered nothing is written, and that is not an error.
  if (!offered) return true;
  if (!WriteItem(w, VexItem::kInk, kToningInk)) return false;
  const int32_t values[] = {
      toning.brightness,     toning.contrast,   toning.shadow,
      toning.highlight,      toning.maxDensity, toning.toneType - kToneTypeLowest,
      toning.highlightPoint,
  };
  // The seven values go to consecutive items from kExtItemToningFirst, in the order listed. The
  // tone type is counted from the lowest tone, so 160 writes 20.
  int32_t item = kExtItemToningFirst;
  for (const int32_t value : values) {
    VEX_ITEM block{};
    block.value = value;
    block.set = 1;
    // A refusal stops the remaining items, and those already written stay written.
    if (!w.SetExtensionItem(item++, block)) return false;
  }
  return true;
}

}  // namespace driversettings
