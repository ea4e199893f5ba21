/*
 * Gives the print job one process-wide wrapper around its VEXAccessor. Every accessor result other
 * than 0 becomes false. Borderless state and the driver source come from the resolution state that
 * MediaDatabase publishes. Print and request application go through routines registered at
 * start-up. Sizes are converted between 0.1 mm and 1/360 inch.
 */
#include "engine/catalog/CVEXPrinterSettingWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/catalog/SettingResolver.h"
#include "engine/core/CommandLoop.h"
#include "platform/spooler/Spooler.h"

namespace {

// Rounds halves toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// Starts with both routines null until RegisterPrintJobRoutines overwrites the whole struct.
PrintJobRoutines& Routines() {
  static PrintJobRoutines routines;
  return routines;
}

}  // namespace

void RegisterPrintJobRoutines(const PrintJobRoutines& routines) { Routines() = routines; }

// The nothrow allocation can leave accessor_ null, which is why every method using it checks it
// first.
CVEXPrinterSettingWrapper::CVEXPrinterSettingWrapper()
    : accessor_(new (std::nothrow) VEXAccessor()) {}

CVEXPrinterSettingWrapper::~CVEXPrinterSettingWrapper() = default;

bool CVEXPrinterSettingWrapper::Print(PrintProcessing& job) {
  return Routines().print != nullptr && Routines().print(*this, job);
}
bool CVEXPrinterSettingWrapper::IsBorderless() {
  return MediaDatabase::Instance().Resolution().border != 0;
}

bool CVEXPrinterSettingWrapper::GetModelName(const std::string& printerName,
                                             std::string& modelName) {
  modelName.clear();
  std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler();
  if (!spooler) return false;
  std::optional<platform::SpoolQueue> queue = spooler->FindQueue(printerName);
  if (!queue || queue->driverName.empty()) return false;
  modelName = queue->driverName;
  return true;
}

bool CVEXPrinterSettingWrapper::ApplyRequest(const PrinterSettingRequest& request) {
  return Routines().applyRequest != nullptr && Routines().applyRequest(*this, request);
}

bool CVEXPrinterSettingWrapper::ApplyUserMediaSettings(const PrinterSettingRequest& request) {
  if (!accessor_) return false;
  // Stops at the first item the driver rejects. Items already written before that stay written.
  for (const MediaSettingKey& k : MediaSettingKeys()) {
    const auto it = request.mediaSettings.find(k.key);
    if (it == request.mediaSettings.end()) continue;
    VEX_ITEM block{};
    // The request's value is rounded half up, so 12.5 is written as 13.
    block.value = RoundHalfUp(it->second);
    block.set = 1;
    if (accessor_->SetExtensionItem(k.item, block) != 0) return false;
  }
  return true;
}

bool CVEXPrinterSettingWrapper::MapPagePlacement(PagePlacement& placement) {
  // On virtual paper the drawing moves back by the printable offsets, so a left edge of 40 gives
  // offsetX -40. Otherwise nothing moves.
  placement.offsetX = placement.virtualPaper ? -placement.printable.left : 0;
  placement.offsetY = placement.virtualPaper ? -placement.printable.top : 0;
  return true;
}

bool CVEXPrinterSettingWrapper::GetDriverPaperSource(int32_t& source) {
  source = -1;
  const ResolutionState state = MediaDatabase::Instance().Resolution();
  // Fails with source -1 when the state is invalid or no driver source was resolved.
  if (!state.valid || state.driverSource < 0) return false;
  source = state.driverSource;
  return true;
}

bool CVEXPrinterSettingWrapper::ClampUserSize(int32_t paperSize, double& width, double& height,
                                              bool) {
  // Sizes below 10000 are not user-defined and pass unchanged. The bool argument is ignored.
  if (paperSize < 10000) return true;
  int32_t source = -1;
  if (!GetDriverPaperSource(source)) return false;
  return ClampUserSize(source, width, height);
}

bool CVEXPrinterSettingWrapper::BindPrinter(const std::string& printerName,
                                            VEX_PRINTERTYPEW& type) {
  if (!accessor_ || accessor_->PrinterSpecifies(printerName) != 0) return false;
  // Copies the driver's printer type record only after PrinterSpecifies has bound the printer.
  std::memcpy(&type, accessor_->PrinterType(), sizeof(type));
  return true;
}

bool CVEXPrinterSettingWrapper::GetPrintingInfo(VEX_PRINTINGINFW& info) {
  return accessor_ && accessor_->GetPrintingInfo(info) == 0;
}

bool CVEXPrinterSettingWrapper::GetSettings(VEX_DATAINFW& data) {
  return accessor_ && accessor_->GetSettings(data) == 0;
}

bool CVEXPrinterSettingWrapper::SetSettings(const VEX_DATAINFW& data) {
  if (!accessor_) return false;
  // Writes a copy because the accessor takes a non-const block.
  VEX_DATAINFW copy = data;
  if (accessor_->SetSettings(copy) != 0) return false;
  auto range = std::make_unique<VEX_RANGEINFW>();
  // If the ranges cannot be read, the settings are already written, so the call still succeeds.
  if (accessor_->GetRanges(*range) != 0) return true;
  // The count is clamped to the array bounds before it is used to index.
  const int32_t n =
      std::clamp(range->expansionCount, 0, static_cast<int32_t>(std::size(range->expansions)));
  for (int32_t i = 0; i < n; ++i) {
    // Only an enabled expansion value of 2 triggers a second write that sets just that item.
    if (range->expansions[i].value == 2 && range->expansions[i].enabled) {
      VEX_DATAINFW expand{};
      expand.items[VexItem::kExpansion].value = 2;
      expand.items[VexItem::kExpansion].set = 1;
      return accessor_->SetSettings(expand) == 0;
    }
  }
  return true;
}

bool CVEXPrinterSettingWrapper::GetRanges(VEX_RANGEINFW& range) {
  return accessor_ && accessor_->GetRanges(range) == 0;
}

bool CVEXPrinterSettingWrapper::SetExtensionItem(int32_t item, VEX_ITEM& block) {
  return accessor_ && accessor_->SetExtensionItem(item, block) == 0;
}

bool CVEXPrinterSettingWrapper::GetExtensionItem(int32_t item, VEX_ITEM& block) {
  return accessor_ && accessor_->GetExtensionItem(item, block) == 0;
}

bool CVEXPrinterSettingWrapper::GetPrintableRect(PrintableRect& rect) {
  VEX_PRINTINGINFW info{};
  if (!GetPrintingInfo(info)) return false;
  // Driver dots are converted to 1/360 inch. At 720 dpi sx is 2, so a left offset of 100 dots
  // becomes 50.
  const double sx = info.resolutionX / 360.0, sy = info.resolutionY / 360.0;
  if (sx <= 0 || sy <= 0) return false;
  rect.left = RoundHalfUp(info.leftOffset / sx);
  rect.top = RoundHalfUp(info.topOffset / sy);
  rect.right = RoundHalfUp((info.leftOffset + info.printableWidth) / sx);
  rect.bottom = RoundHalfUp((info.topOffset + info.printableHeight) / sy);
  return true;
}

bool CVEXPrinterSettingWrapper::ClampUserSize(int32_t driverSource, double& width, double& height) {
  if (!accessor_) return false;
  VEX_DATAINFW select{};
  // Selects the source first, because the ranges read next describe the selected source.
  select.items[VexItem::kPaperSource].value = driverSource;
  select.items[VexItem::kPaperSource].set = 1;
  if (accessor_->SetSettings(select) != 0) return false;
  auto range = std::make_unique<VEX_RANGEINFW>();
  if (accessor_->GetRanges(*range) != 0) return false;
  // Looks for the enabled entry for the user-defined size. If there is none, or the ranges cannot
  // be read, the call fails.
  const int32_t n = std::clamp(range->sizeCount, 0, static_cast<int32_t>(std::size(range->sizes)));
  for (int32_t i = 0; i < n; ++i) {
    const VEX_LISTELEMENT& e = range->sizes[i];
    if (e.value != kVexUserDefinedSize || !e.enabled) continue;
    // Converts 0.1 mm to 1/360 inch, rounding down, so 2540 (10 inches) gives 3600.
    auto toUnits = [](int32_t tenthMm) { return std::floor(tenthMm * 360.0 / 254.0); };
    // The entry's data holds height before width: minimum height, minimum width, maximum height,
    // maximum width.
    const double minH = toUnits(e.data[0]), minW = toUnits(e.data[1]);
    const double maxH = toUnits(e.data[2]), maxW = toUnits(e.data[3]);
    if (maxW < minW || maxH < minH) return false;
    width = std::clamp(width, minW, maxW);
    height = std::clamp(height, minH, maxH);
    return true;
  }
  return false;
}

void CVEXPrinterSettingWrapper::ToTenthMillimetres(double width, double height, int32_t& heightOut,
                                                   int32_t& widthOut) {
  // Converts 1/360 inch to 0.1 mm, rounding half up, so 3600 gives 2540.
  heightOut = RoundHalfUp(height * 254.0 / 360.0);
  widthOut = RoundHalfUp(width * 254.0 / 360.0);
}

namespace {
std::unique_ptr<CVEXPrinterSettingWrapper>& WrapperSlot() {
  static std::unique_ptr<CVEXPrinterSettingWrapper> wrapper;
  return wrapper;
}
void DestroyWrapper() { WrapperSlot().reset(); }
}  // namespace

CVEXPrinterSettingWrapper* PrinterSettingWrapperInstance() {
  // The static initialiser registers the shutdown step exactly once, on the first call.
  static const bool registered = [] {
    RegisterShutdownStep(ShutdownOrder::kDriverSettingsWrapper, &DestroyWrapper);
    return true;
  }();
  (void)registered;
  std::unique_ptr<CVEXPrinterSettingWrapper>& slot = WrapperSlot();
  // A failed allocation leaves the slot empty and returns null, and the next call tries again.
  if (!slot) slot.reset(new (std::nothrow) CVEXPrinterSettingWrapper());
  return slot.get();
}
