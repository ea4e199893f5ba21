/*
 * Wraps the bridge link to the printer driver's settings module and, when the printer type record
 * carries an extension table, that table's entry points. Every public call except
 * IsExcludedPaperSource runs inside Guard, so an exception from the driver becomes kException, and
 * each checks the link or the table entry first and returns kMissing when it is absent. The
 * settings block is read and written item by item through the extension table when the table has
 * the entry, and through the link's whole-block calls otherwise. Ranges and lists handed to the
 * catalogue come back with excluded paper sources and the disabled ink value switched off. One
 * accessor lives in a process-wide slot that is created on first use and emptied at shutdown or on
 * reset.
 */
#include "engine/catalog/VEXAccessor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/CommandLoop.h"
#include "settingslink/CVexLink.h"
#include "settingslink/VexItemOrder.h"
#include "settingslink/VexText.h"

namespace {

// The extension items read into the settings block (each into the item
// VexSettingsItemOf names), in reading order.
constexpr int32_t kGetOrder[] = {
    VexExtItem::kPaperSource,  VexExtItem::kBorderless,
    VexExtItem::kExpansion,    VexExtItem::kPaperSize,
    VexExtItem::kInk,          VexExtItem::kMedia,
    VexExtItem::kQuality,      VexExtItem::kPrintDirection,
    VexExtItem::kColorVariant, VexExtItem::kRollMode,
};
// Checked at compile time: GetSettings writes to data.items[VexSettingsItemOf(item)] without
// checking the index, so an item added here that maps to a negative place fails the build instead
// of writing outside the block.
static_assert(std::ranges::none_of(kGetOrder,
                                   [](int32_t item) { return VexSettingsItemOf(item) < 0; }),
              "every item read has a place in the settings block");

// The ink value the catalogue never offers.
constexpr int32_t kInkDisabled = 5;

// Every call into the driver's settings module goes through here: whatever a
// module built elsewhere throws through its C exports reads as the
// exception result, as the bridge's own entries answer it.
template <typename Fn>
int32_t Guard(Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    // catch (...) also absorbs std::bad_alloc from the callers' own containers, such as the copies
    // in GetList and GetExtensionStringList, so those calls report kException instead of throwing.
    return VEXAccessor::kException;
  }
}

// Clears enabled on every element that matches, not just the first; count must not exceed the
// array, which callers ensure by clamping the driver's count or by passing the vector's size.
void DisableValue(VEX_LISTELEMENT* elements, int32_t count, int32_t value) {
  for (int32_t i = 0; i < count; ++i)
    if (elements[i].value == value) elements[i].enabled = 0;
}

}  // namespace

// With nothrow new a failed allocation leaves link_ null instead of making the constructor throw,
// and every link-based call then returns kMissing.
VEXAccessor::VEXAccessor() : link_(new (std::nothrow) CVexPresetLink(kVexSdkVersion)) {}

VEXAccessor::~VEXAccessor() = default;

// type_ is value-initialised, so the table stays null until PrinterSpecifies has handed type_ to
// the link; without a link no table is reported at all, so the extension calls need no link check
// of their own.
const VEX_EXTENSIONTABLE* VEXAccessor::Table() const { return link_ ? type_.extension : nullptr; }

VEX_PRINTERTYPEW* VEXAccessor::PrinterType() { return &type_; }

int32_t VEXAccessor::SetSettings(const VEX_DATAINFW& data) {
  return Guard([&] {
    // A zeroed scratch buffer on the stack serves callers that have none of their own; the
    // overload that takes a buffer does the work.
    char16_t scratch[kVexScratchChars] = {};
    return SetSettings(scratch, data);
  });
}

int32_t VEXAccessor::SetSettings(char16_t (&scratch)[kVexScratchChars], const VEX_DATAINFW& data) {
  return Guard([&]() -> int32_t {
    if (!link_) return kMissing;
    const VEX_EXTENSIONTABLE* table = Table();
    // Without an item-setting entry, the whole block goes to the link in one call.
    if (!table || !table->setItem) return link_->VEX_SetData(scratch, &data);
    // Only items marked set == 1 are sent, one at a time in VexSelectionItems order; the first
    // nonzero code stops the loop and is returned, so the items after it are not sent. Each item
    // is passed as a copy, so the driver never writes into the caller's const block.
    for (const auto& [settingsItem, extItem] : VexSelectionItems()) {
      if (data.items[settingsItem].set != 1) continue;
      VEX_ITEM block = data.items[settingsItem];
      if (int32_t code = table->setItem(extItem, &block, table->context)) return code;
    }
    // When copies is marked set, the whole block also goes through the link after the per-item
    // selections, and the link's code is returned.
    if (data.items[VexItem::kCopies].set == 1) return link_->VEX_SetData(scratch, &data);
    return 0;
  });
}

int32_t VEXAccessor::GetSettings(VEX_DATAINFW& data) {
  return Guard([&] {
    char16_t scratch[kVexScratchChars] = {};
    return GetSettings(scratch, data);
  });
}

int32_t VEXAccessor::GetSettings(char16_t (&scratch)[kVexScratchChars], VEX_DATAINFW& data) {
  return Guard([&]() -> int32_t {
    if (!link_) return kMissing;
    // Zeroing first means that on the extension path every item not in kGetOrder reads as 0, and
    // the link's read starts from a clean block.
    std::memset(&data, 0, sizeof(data));
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->getItem) return link_->VEX_GetData(scratch, &data);
    // One unreadable item does not fail the read; it reads -1.
    for (const int32_t extItem : kGetOrder) {
      const int settingsItem = VexSettingsItemOf(extItem);
      VEX_ITEM block{};
      if (table->getItem(extItem, &block, table->context) == 0) {
        data.items[settingsItem] = block;
      } else {
        // Only value is written; the item's other fields stay zero from the memset.
        data.items[settingsItem].value = -1;
      }
    }
    return 0;
  });
}

int32_t VEXAccessor::GetExtensionItem(int32_t item, VEX_ITEM& block) {
  return Guard([&]() -> int32_t {
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->getItem) return kMissing;
    return table->getItem(item, &block, table->context);
  });
}

int32_t VEXAccessor::SetExtensionItem(int32_t item, VEX_ITEM& block) {
  return Guard([&]() -> int32_t {
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->setItem) return kMissing;
    return table->setItem(item, &block, table->context);
  });
}

bool VEXAccessor::IsExcludedPaperSource(int32_t source) {
  if (source >= 536 && source <= 539) return true;
  if (source != 256 && source != 257 && source != 4) return false;
  if ((source == 256 || source == 257) && type_.printerType == 2) return true;
  if (source == 4 && type_.lowerTrayFlag == 1) return true;
  VEX_LISTHEADER header{};
  const VEX_LISTELEMENT* marks = nullptr;
  // If the marks list cannot be read or is null, the source counts as not excluded; the fixed
  // rules above are decided before any driver call.
  if (GetExtensionList(VexExtItem::kSourceMarks, header, marks) != 0 || !marks) return false;
  const int32_t bit = source == 4 ? 0x100 : 0x10;
  for (int32_t i = 0; i < header.count; ++i)
    if (marks[i].value == source && (marks[i].data[0] & bit) != 0) return true;
  return false;
}

int32_t VEXAccessor::GetRanges(VEX_RANGEINFW& range) {
  return Guard([&]() -> int32_t {
    if (!link_) return kMissing;
    // A nonzero code from the link is returned at once, leaving range as the link wrote it and
    // with nothing disabled.
    if (int32_t code = link_->VEX_GetRange(&range)) return code;
    // sourceCount comes from the driver: clamping it to 0..size of sources keeps the loop inside
    // the array, and a negative count disables nothing.
    const int32_t sources =
        std::clamp(range.sourceCount, 0, static_cast<int32_t>(std::size(range.sources)));
    for (int32_t i = 0; i < sources; ++i)
      if (IsExcludedPaperSource(range.sources[i].value)) range.sources[i].enabled = 0;
    DisableValue(range.inks,
                 std::clamp(range.inkCount, 0, static_cast<int32_t>(std::size(range.inks))),
                 kInkDisabled);
    return 0;
  });
}

int32_t VEXAccessor::GetExtensionList(int32_t item, VEX_LISTHEADER& header,
                                      const VEX_LISTELEMENT*& elements) {
  return Guard([&]() -> int32_t {
    // elements is reset before any check, so on kMissing or a driver failure the caller never
    // keeps a pointer from an earlier call.
    elements = nullptr;
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->getList) return kMissing;
    return table->getList(item, &header, &elements, table->context);
  });
}

int32_t VEXAccessor::GetList(int32_t item, VEX_LISTHEADER& header,
                             std::vector<VEX_LISTELEMENT>& elements) {
  return Guard([&]() -> int32_t {
    // Cleared first, so every failure path leaves an empty list; header holds whatever the driver
    // wrote.
    elements.clear();
    const VEX_LISTELEMENT* raw = nullptr;
    if (int32_t code = GetExtensionList(item, header, raw)) return code;
    // The driver's memory is copied before the filtering below, because IsExcludedPaperSource
    // makes another list call that may invalidate raw.
    if (raw && header.count > 0) elements.assign(raw, raw + header.count);
    // Only paper-source and ink lists are filtered; lists of other items are returned exactly as
    // copied.
    if (item == VexExtItem::kPaperSource) {
      for (VEX_LISTELEMENT& e : elements)
        if (IsExcludedPaperSource(e.value)) e.enabled = 0;
    } else if (item == VexExtItem::kInk) {
      DisableValue(elements.data(), static_cast<int32_t>(elements.size()), kInkDisabled);
    }
    return 0;
  });
}

int32_t VEXAccessor::GetString(char16_t (&text)[kVexStringChars], int32_t kind, int32_t id) {
  return Guard([&]() -> int32_t {
    if (!link_) return kMissing;
    return link_->VEX_GetString(text, kind, id);
  });
}

int32_t VEXAccessor::GetString(int32_t kind, int32_t id, std::u16string& text) {
  return Guard([&]() -> int32_t {
    text.clear();
    char16_t buffer[kVexStringChars] = {};
    const int32_t code = GetString(buffer, kind, id);
    // text is filled only when the call succeeded; on any failure it stays empty and the driver's
    // code is returned.
    if (code == 0) text.assign(buffer, vextext::BoundedLength(buffer, kVexStringChars));
    return code;
  });
}

int32_t VEXAccessor::GetExtensionString(int32_t kind, int32_t id, std::string& text) {
  return Guard([&]() -> int32_t {
    text.clear();
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->getString) return kMissing;
    const char16_t* wide = nullptr;
    if (int32_t code = table->getString(&wide, table->context, kind, id)) return code;
    // A successful call that yields a null string leaves text empty and still returns 0.
    if (wide) text = vextext::ToUtf8(std::u16string_view(wide));
    return 0;
  });
}

int32_t VEXAccessor::GetExtensionStringList(int32_t kind, int32_t id,
                                            std::vector<std::string>& list) {
  return Guard([&]() -> int32_t {
    list.clear();
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->getStringList) return kMissing;
    const char16_t* const* strings = nullptr;
    int32_t count = 0;
    if (int32_t code = table->getStringList(&strings, &count, table->context, kind, id))
      return code;
    // A null array gives an empty list with success; a null entry becomes an empty string, so each
    // position in list still matches the driver's index.
    for (int32_t i = 0; strings && i < count; ++i)
      list.push_back(strings[i] ? vextext::ToUtf8(std::u16string_view(strings[i])) : std::string());
    return 0;
  });
}

int32_t VEXAccessor::PrinterSpecifies(const std::u16string& printerName) {
  return Guard([&]() -> int32_t {
    if (!link_) return kMissing;
    char16_t name[kVexPrinterNameChars] = {};
    // The name is copied into a fixed buffer of kVexPrinterNameChars; the link receives type_, the
    // record Table() later reads the extension table from.
    vextext::CopyToBuffer(printerName, name, kVexPrinterNameChars);
    return link_->VEX_PrinterSpecifies(&type_, name);
  });
}

int32_t VEXAccessor::PrinterSpecifies(const std::string& printerName) {
  // The conversion to UTF-16 runs inside Guard too, so an exception it throws also becomes
  // kException.
  return Guard([&] { return PrinterSpecifies(vextext::ToUtf16(printerName)); });
}

int32_t VEXAccessor::GetPrintingInfo(VEX_PRINTINGINFW& info) {
  return Guard([&]() -> int32_t {
    if (!link_) return kMissing;
    return link_->VEX_GetPrintingInfo(&info);
  });
}

int32_t VEXAccessor::ApplyAndGetDevMode(_devicemodeW* devMode, int32_t* size) {
  return Guard([&]() -> int32_t {
    if (!link_) return kMissing;
    // The settings are pushed to the driver first; if that fails, the DEVMODE is not read and the
    // push's code is returned.
    if (int32_t code = link_->VEX_SetToDriver()) return code;
    return link_->VEX_GetDevMode(devMode, size);
  });
}

int32_t VEXAccessor::ExtensionEntry56(int32_t a, int32_t b, int32_t c, uint8_t flag) {
  return Guard([&]() -> int32_t {
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->entry56) return kMissing;
    return table->entry56(table->context, a, b, c, flag);
  });
}

int32_t VEXAccessor::ExtensionEntry64(int32_t a, int32_t b, int32_t c) {
  return Guard([&]() -> int32_t {
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->entry64) return kMissing;
    return table->entry64(table->context, a, b, c);
  });
}

int32_t VEXAccessor::QueryExtension(int32_t what, int32_t id, int32_t& value) {
  return Guard([&]() -> int32_t {
    // value is zeroed before any check, so on kMissing or a driver failure the caller reads 0
    // unless the driver wrote something.
    value = 0;
    const VEX_EXTENSIONTABLE* table = Table();
    if (!table || !table->query) return kMissing;
    return table->query(what, id, 0, 0, &value, table->context);
  });
}

namespace {
std::unique_ptr<VEXAccessor>& CatalogSlot() {
  // A function-local static, so the slot exists from its first use on and starts empty.
  static std::unique_ptr<VEXAccessor> accessor;
  return accessor;
}
void DestroyCatalogAccessor() { CatalogSlot().reset(); }
}  // namespace

VEXAccessor* CatalogVexAccessor() {
  // Runs once, on the first call (C++ guarantees one initialisation of a local static),
  // registering the slot's release as a shutdown step.
  static const bool registered = [] {
    RegisterShutdownStep(ShutdownOrder::kDriverSettingsAccessor, &DestroyCatalogAccessor);
    return true;
  }();
  (void)registered;
  std::unique_ptr<VEXAccessor>& slot = CatalogSlot();
  // Made at first use or after a reset; a failed nothrow allocation leaves the slot empty, so
  // callers receive null and must handle it.
  if (!slot) slot.reset(new (std::nothrow) VEXAccessor());
  return slot.get();
}

// Empties the slot without touching the shutdown registration; the next CatalogVexAccessor call
// creates a fresh accessor with a new link and a zeroed type record.
void ResetCatalogVexAccessor() { CatalogSlot().reset(); }
