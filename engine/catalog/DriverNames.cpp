/*
 * Reads names through the driver accessor, converting UTF-16 to UTF-8, and hands single item
 * selections to it; a null accessor or a failing call gives an empty name or false.
 */
#include "engine/catalog/DriverNames.h"

#include "engine/catalog/VEXAccessor.h"
#include "platform/text/Utf.h"

std::string DriverString(VEXAccessor* driver, int32_t kind, int32_t id) {
  std::u16string text;
  if (!driver || driver->GetString(kind, id, text) != 0) return {};
  return platform::Utf16ToUtf8(text);
}

std::string MediaName(VEXAccessor* driver, int32_t media) {
  std::string name = DriverString(driver, VexStringKind::kMedia, media);
  // The second name is appended only when the printer type's flag asks for it and that name is not
  // empty, giving "first - second".
  if (driver && (driver->PrinterType()->flags & kVexPrinterFlagSecondMediaName)) {
    const std::string second = DriverString(driver, VexStringKind::kMediaSecondName, media);
    if (!second.empty()) name += " - " + second;
  }
  return name;
}

bool SelectDriverItem(VEXAccessor* driver, int index, int32_t value) {
  if (!driver) return false;
  // The block starts zeroed, so only the item at index is marked set for the driver.
  VEX_DATAINFW data{};
  data.items[index].value = value;
  data.items[index].set = 1;
  return driver->SetSettings(data) == 0;
}
