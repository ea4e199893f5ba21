// CVEXPrinterSettingWrapper slots that work on the driver alone.
#include <gtest/gtest.h>

#include <memory>

#include "engine/catalog/CVEXPrinterSettingWrapper.h"
#include "engine/catalog/MediaDatabase.h"
#include "engine/catalog/PrinterSettingRequest.h"
#include "engine/core/JsonKeys.h"
#include "tests/settingslink/DriverTestEnv.h"

namespace {

// Each test starts with the wrapper bound to the desktop model. env_ is declared before wrapper_,
// so the driver directory is already set when the wrapper is constructed and is only restored
// after the wrapper is destroyed.
class Wrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    VEX_PRINTERTYPEW type{};
    // Binding fills the printer-type record, and version 12 shows that the desktop model answered.
    ASSERT_TRUE(wrapper_.BindPrinter(drivertest::kDesktop, type));
    EXPECT_EQ(type.version, 12);
  }
  testsupport::ScopedEnv env_{"QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir()};
  CVEXPrinterSettingWrapper wrapper_;
};

TEST_F(Wrapper, SetSettingsTurnsMarginExpansionOnWhereOffered) {
  struct Case {
    int32_t media;
    int32_t expansion;
  } cases[] = {{9, 2}, {21, 1}};  // matte offers no expansion
  for (const Case& c : cases) {
    VEX_DATAINFW data{};
    data.items[VexItem::kMedia].value = c.media;
    data.items[VexItem::kMedia].set = 1;
    data.items[VexItem::kExpansion].value = 1;
    data.items[VexItem::kExpansion].set = 1;
    ASSERT_TRUE(wrapper_.SetSettings(data));
    VEX_DATAINFW read{};
    ASSERT_TRUE(wrapper_.GetSettings(read));
    EXPECT_EQ(read.items[VexItem::kMedia].value, c.media);
    EXPECT_EQ(read.items[VexItem::kExpansion].value, c.expansion) << c.media;
  }
  VEX_DATAINFW bad{};
  // Media 4242 is marked as set but is not a media the driver lists, so the whole write fails.
  bad.items[VexItem::kMedia] = {4242, 1, 0, 0, 0, 0, 0, 0, {}};
  EXPECT_FALSE(wrapper_.SetSettings(bad));
}

TEST_F(Wrapper, PrintableRectangleInLayoutUnits) {
  // A4 on the rear feed at 1440 x 720 dpi: offsets 170 and 85 device pixels.
  PrintableRect rect;
  ASSERT_TRUE(wrapper_.GetPrintableRect(rect));
  EXPECT_EQ(rect.left, 43);     // 170 / 4 = 42.5, rounded half up
  EXPECT_EQ(rect.top, 43);      // 85 / 2
  EXPECT_EQ(rect.right, 2934);  // (170 + 11566) / 4
  // The bottom edge follows the same vertical division: 85 plus the printable height 8249 gives
  // 8334, and halved that is 4167.
  EXPECT_EQ(rect.bottom, 4167);
}

TEST_F(Wrapper, UserSizeIsClampedToTheSourceLimits) {
  struct Case {
    double width, height, wantWidth, wantHeight;
  } cases[] = {
      {5000, 10, 4662, 1800},  // limits 3290 and 1270 (0.1 mm), rounded down in 1/360 inch
      {2000, 3000, 2000, 3000},
      {100, 99999, 1261, 15840},
  };
  // Third case: the minimum width 890 tenths of a millimetre is 1261.4 units of 1/360 inch, so 100
  // rises to 1261, and the maximum height 11176 caps 99999 at 15840. The middle case already lies
  // inside the limits and passes unchanged.
  for (const Case& c : cases) {
    double w = c.width, h = c.height;
    ASSERT_TRUE(wrapper_.ClampUserSize(7, w, h));
    EXPECT_EQ(w, c.wantWidth);
    EXPECT_EQ(h, c.wantHeight);
  }
  double w = 2000, h = 3000;
  EXPECT_FALSE(wrapper_.ClampUserSize(1, w, h));  // the cassette has no user size
  // An unknown source id fails as well, with the sizes untouched.
  EXPECT_FALSE(wrapper_.ClampUserSize(4242, w, h));

  int32_t height = 0, width = 0;
  // The inputs are A4 width and height in 1/360 inch. They come back in tenths of a millimetre as
  // 2100 and 2970, with the height written to the first output argument.
  wrapper_.ToTenthMillimetres(2976.4, 4209.4, height, width);
  EXPECT_EQ(height, 2970);
  EXPECT_EQ(width, 2100);
}

// Before any resolution, and for a printer no spooler queue describes.
TEST_F(Wrapper, SlotsWithoutResolvedStateOrQueueAnswerNo) {
  // MediaDatabase is reached through a single Instance(), so a state published by an earlier test
  // would leak into this one. Publishing a default-constructed state resets it to unresolved.
  MediaDatabase::Instance().PublishResolution(ResolutionState());
  testsupport::TempDir empty;
  // With the spooler pointed at an empty folder, no queue names the desktop model.
  testsupport::ScopedEnv spooler("QUILLOT_SPOOLER", "folder:" + empty.path());
  std::string model = "x";
  int32_t source = 0;
  EXPECT_FALSE(wrapper_.IsBorderless());
  EXPECT_FALSE(wrapper_.GetModelName(drivertest::kDesktop, model));
  // On failure the outputs are reset rather than left as passed: the model string is emptied and
  // the source becomes -1.
  EXPECT_TRUE(model.empty());
  EXPECT_FALSE(wrapper_.GetDriverPaperSource(source));
  EXPECT_EQ(source, -1);
}

TEST(WrapperInstance, IsProcessWide) {
  CVEXPrinterSettingWrapper* w = PrinterSettingWrapperInstance();
  ASSERT_NE(w, nullptr);
  // Every call returns the same wrapper, and that wrapper already holds an accessor.
  EXPECT_EQ(PrinterSettingWrapperInstance(), w);
  EXPECT_NE(w->Accessor(), nullptr);
}

}  // namespace

namespace {

// Slots that read the catalogue's published resolution state.
TEST_F(Wrapper, ResolvedStateSlots) {
  // The state is filled in by hand and published, so these slots read it without any resolution
  // having run.
  ResolutionState state;
  state.valid = true;
  state.border = 1;
  state.driverSource = 107;  // the borderless variant of the rear feed
  MediaDatabase::Instance().PublishResolution(state);
  EXPECT_TRUE(wrapper_.IsBorderless());
  int32_t source = 0;
  ASSERT_TRUE(wrapper_.GetDriverPaperSource(source));
  EXPECT_EQ(source, 107);
  // A user size is clamped to the resolved source's limits (1/360 inch).
  state.driverSource = 7;
  MediaDatabase::Instance().PublishResolution(state);
  double w = 100, h = 1e6;
  // With the fourth argument true, the first argument is taken as a paper size and the limits come
  // from the published source 7. So 10001 is clamped, with 100 raised and 1e6 lowered, while size
  // 9 returns true with its dimensions untouched.
  ASSERT_TRUE(wrapper_.ClampUserSize(10001, w, h, true));
  EXPECT_GT(w, 100);
  EXPECT_LT(h, 1e6);
  double plainW = 5, plainH = 5;
  EXPECT_TRUE(wrapper_.ClampUserSize(9, plainW, plainH, true));
  EXPECT_EQ(plainW, 5);  // not a user-defined size: left alone

  state.border = 0;
  // A valid state with driverSource -1 still has no resolved source, so GetDriverPaperSource
  // fails. Border 0 reads as not borderless.
  state.driverSource = -1;
  MediaDatabase::Instance().PublishResolution(state);
  EXPECT_FALSE(wrapper_.IsBorderless());
  EXPECT_FALSE(wrapper_.GetDriverPaperSource(source));

  testsupport::TempDir dir;
  // The queue file maps the queue name Studio to a driver name. GetModelName returns that driver
  // name, and a queue the file does not list fails.
  testsupport::WriteFile(dir.file("queues.json"),
                         R"({"queues":[{"name":"Studio","driver":"Pellion PX-820 Series"}]})");
  testsupport::ScopedEnv spooler("QUILLOT_SPOOLER", "folder:" + dir.path());
  std::string model;
  ASSERT_TRUE(wrapper_.GetModelName("Studio", model));
  EXPECT_EQ(model, drivertest::kDesktop);
  EXPECT_FALSE(wrapper_.GetModelName("Nobody", model));
}

TEST_F(Wrapper, UserMediaSettingsApplyOnlyWhatTheRequestCarries) {
  VEX_PRINTERTYPEW type{};
  // Binding the large-format model replaces the fixture's desktop binding for the rest of this
  // test.
  ASSERT_TRUE(wrapper_.BindPrinter(drivertest::kLargeFormat, type));
  VEX_ITEM before{};
  // Item 41 is read first so the test can show that a request carrying only the ink-duty key
  // writes item 40 and leaves item 41 as it was.
  ASSERT_TRUE(wrapper_.GetExtensionItem(41, before));
  PrinterSettingRequest request;
  request.mediaSettings[JKEY_PRINTER_MEDIA_INKDUTY] = 7;
  ASSERT_TRUE(wrapper_.ApplyUserMediaSettings(request));
  VEX_ITEM duty{}, dry{};
  ASSERT_TRUE(wrapper_.GetExtensionItem(40, duty));
  ASSERT_TRUE(wrapper_.GetExtensionItem(41, dry));
  EXPECT_EQ(duty.value, 7);
  EXPECT_EQ(dry.value, before.value);
  request.mediaSettings[JKEY_PRINTER_MEDIA_INKDUTY] = 999;  // outside the driver's range
  // An ink duty outside the driver's range makes the whole apply fail.
  EXPECT_FALSE(wrapper_.ApplyUserMediaSettings(request));
}

}  // namespace
