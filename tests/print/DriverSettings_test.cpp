// What the print job hands the driver for a monochrome toning page, and
// where a printed page's drawing starts, against a driver stand-in that
// records every write.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/catalog/CVEXPrinterSettingWrapper.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/color/TONRSettings.h"
#include "engine/print/DriverSettings.h"

namespace {

// Stands in for the driver: GetRanges reports each entry of inks as an enabled ink, SetSettings
// records the ink value only when the ink item is marked set, and SetExtensionItem fails for
// refusedItem and otherwise stores the value by item number, so a repeated item keeps its last
// value.
class RecordingWrapper : public CVEXPrinterSettingWrapper {
 public:
  std::vector<int32_t> inks;  // the medium's toning-capable ink list
  int32_t refusedItem = -1;   // an extension item the driver refuses
  std::vector<int32_t> inkWrites;
  std::map<int32_t, int32_t> items;

  bool GetRanges(VEX_RANGEINFW& range) override {
    range = VEX_RANGEINFW{};
    range.inkCount = static_cast<int32_t>(inks.size());
    for (size_t i = 0; i < inks.size(); ++i) {
      range.inks[i].value = inks[i];
      range.inks[i].enabled = 1;
    }
    return true;
  }
  bool SetSettings(const VEX_DATAINFW& data) override {
    if (data.items[VexItem::kInk].set) inkWrites.push_back(data.items[VexItem::kInk].value);
    return true;
  }
  bool SetExtensionItem(int32_t item, VEX_ITEM& block) override {
    if (item == refusedItem) return false;
    items[item] = block.value;
    return true;
  }
};

// Toning values, mostly distinct, so each can be traced to the driver item it arrives in.
TONRParameters Toning() {
  TONRParameters t;
  t.brightness = -7;
  t.contrast = 12;
  t.shadow = 3;
  t.highlight = -4;
  t.maxDensity = -20;
  t.toneType = 200;
  t.highlightPoint = 1;
  t.circleX = 30;
  return t;
}

TEST(ToningSettings, HandedWithTheToningInkWhenTheMediumOffersIt) {
  RecordingWrapper driver;
  driver.inks = {1, 4};
  ASSERT_TRUE(driversettings::ApplyToningSettings(driver, Toning()));
  // Ink 4 is among the medium's inks {1, 4}, so it is written exactly once.
  EXPECT_EQ(driver.inkWrites, std::vector<int32_t>{4});
  // Brightness through highlightPoint arrive in order as items 53 to 59, except that toneType 200
  // arrives as 60.
  const std::map<int32_t, int32_t> expected = {{53, -7},  {54, 12}, {55, 3}, {56, -4},
                                               {57, -20}, {58, 60}, {59, 1}};
  EXPECT_EQ(driver.items, expected);
}

// Inks {1, 2} lack ink 4, so nothing is handed and the call still succeeds; a refusal of item 56,
// the highlight's item, makes the whole call fail.
TEST(ToningSettings, NothingHandedWithoutTheInkAndARefusalFails) {
  RecordingWrapper plain;
  plain.inks = {1, 2};
  EXPECT_TRUE(driversettings::ApplyToningSettings(plain, Toning()));
  EXPECT_TRUE(plain.inkWrites.empty());
  EXPECT_TRUE(plain.items.empty());

  RecordingWrapper refusing;
  refusing.inks = {4};
  refusing.refusedItem = 56;
  EXPECT_FALSE(driversettings::ApplyToningSettings(refusing, Toning()));
}

// The offsets stay zero until virtualPaper is set; then they are the printable box's left and top,
// negated: 42 and 60 give -42 and -60.
TEST(PagePlacement, VirtualPaperDrawsFromTheSheetCorner) {
  CVEXPrinterSettingWrapper wrapper;
  PagePlacement placement;
  placement.printable = {42, 60, 2934, 4149};
  ASSERT_TRUE(wrapper.MapPagePlacement(placement));
  EXPECT_EQ(placement.offsetX, 0);
  EXPECT_EQ(placement.offsetY, 0);
  placement.virtualPaper = true;
  ASSERT_TRUE(wrapper.MapPagePlacement(placement));
  EXPECT_EQ(placement.offsetX, -42);
  EXPECT_EQ(placement.offsetY, -60);
}

TEST(WrapperRoutines, ApplyRequestRunsTheRegisteredRoutine) {
  // Static, so the capture-less routine can count its calls.
  static int applied = 0;
  PrintJobRoutines routines;
  routines.applyRequest = [](CVEXPrinterSettingWrapper&, const PrinterSettingRequest&) {
    ++applied;
    return true;
  };
  RegisterPrintJobRoutines(routines);
  CVEXPrinterSettingWrapper wrapper;
  const PrinterSettingRequest request;
  EXPECT_TRUE(wrapper.ApplyRequest(request));
  EXPECT_EQ(applied, 1);
  // Registering empty routines also resets this shared registration for later tests.
  RegisterPrintJobRoutines(PrintJobRoutines());
  EXPECT_FALSE(wrapper.ApplyRequest(request)) << "nothing registered";
  EXPECT_EQ(applied, 1);
}

}  // namespace
