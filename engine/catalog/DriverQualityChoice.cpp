#include "engine/catalog/DriverQualityChoice.h"

#include <vector>

#include "engine/catalog/CatalogUnits.h"
#include "engine/catalog/DriverNames.h"
#include "engine/catalog/VEXAccessor.h"

namespace {

// Items of the settings block that a resolution hands to the driver.
constexpr int kResolvedItems[] = {VexItem::kPaperSource, VexItem::kBorderless, VexItem::kPaperSize,
                                  VexItem::kInk,         VexItem::kMedia,      VexItem::kQuality};

// The block the driver held after the last resolution, put back with its
// resolved items marked; without one, the driver's current block. known is
// false when the driver refuses part of it: its state is then not known.
// Returns false when there is no block to start from.
bool PreviousBlock(VEXAccessor& driver, const ResolutionState& state, VEX_DATAINFW& previous,
                   bool& known) {
  known = true;
  previous = state.lastSettings;
  if (!state.hasLastSettings) return driver.GetSettings(previous) == 0;
  VEX_DATAINFW restore = previous;
  for (int item : kResolvedItems) restore.items[item].set = restore.items[item].value >= 0 ? 1 : 0;
  known = driver.SetSettings(restore) == 0;
  return true;
}

// The resolved source, size, ink, media and wanted quality over previous,
// marking only the items that differ from it (every item when the previous
// state is not known).
VEX_DATAINFW ChangedItems(const VEX_DATAINFW& previous, bool known, const ResolutionState& state,
                          int32_t wanted) {
  VEX_DATAINFW block = previous;
  for (VEX_ITEM& item : block.items) item.set = 0;
  auto put = [&](int index, int32_t value) {
    if (known && previous.items[index].value == value) return;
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
    if (!known || previous.items[VexItem::kPaperSize].value != kVexUserDefinedSize ||
        size.userWidth != width || size.userHeight != height) {
      size.value = kVexUserDefinedSize;
      size.userWidth = width;
      size.userHeight = height;
      size.set = 1;
    }
  }
  put(VexItem::kInk, InkValue(state.color));
  put(VexItem::kMedia, state.media);
  put(VexItem::kQuality, wanted);
  return block;
}

// chosen when the driver names it as the front end asked; else the enabled
// quality of that name (from the offered list when the driver lists none);
// else chosen.
int32_t QualityNamedAsAsked(VEXAccessor& driver, const PrinterSettingRequest& request,
                            const ResolutionState& state, int32_t chosen) {
  if (DriverString(&driver, VexStringKind::kQuality, chosen) == request.qualityName) return chosen;
  VEX_LISTHEADER header{};
  std::vector<VEX_LISTELEMENT> enabled;
  if (driver.GetList(VexExtItem::kQuality, header, enabled) == 0) {
    for (const VEX_LISTELEMENT& e : enabled)
      if (e.enabled &&
          DriverString(&driver, VexStringKind::kQuality, e.value) == request.qualityName)
        return e.value;
  } else {
    for (const IdName& q : state.qualityList)
      if (q.name == request.qualityName) return q.id;
  }
  return chosen;
}

}  // namespace

int32_t DriverQualityChoice(VEXAccessor* driver, const PrinterSettingRequest& request,
                            const ResolutionState& state, int32_t wanted) {
  if (!driver) return wanted;
  VEX_DATAINFW previous{};
  bool known = true;
  if (!PreviousBlock(*driver, state, previous, known)) return wanted;
  // A value the driver refuses leaves its own choice.
  driver->SetSettings(ChangedItems(previous, known, state, wanted));
  VEX_DATAINFW after{};
  if (driver->GetSettings(after) != 0 || after.items[VexItem::kQuality].value < 0) return wanted;
  return QualityNamedAsAsked(*driver, request, state, after.items[VexItem::kQuality].value);
}
