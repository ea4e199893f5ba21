// VEXAccessor against the reference module: binding, settings with and
// without an extension table, ranges and lists, strings, printing
// information, DEVMODE and broken model files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/catalog/VEXAccessor.h"
#include "settingslink/CVexLink.h"
#include "settingslink/VexText.h"
#include "tests/settingslink/DriverTestEnv.h"

namespace {

using testsupport::ScopedEnv;

// Each Bound call replaces accessor_ with a fresh VEXAccessor, so one test can bind several models
// in turn. Select, Settings and Enabled act on whichever accessor was bound last and need Bound to
// have run first. A reference returned by Bound is only good until the next Bound.
class Accessor : public ::testing::Test {
 protected:
  VEXAccessor& Bound(const char* printer) {
    accessor_ = std::make_unique<VEXAccessor>();
    EXPECT_EQ(accessor_->PrinterSpecifies(std::string(printer)), 0) << printer;
    return *accessor_;
  }
  // Only the listed items are marked as set. Every other item stays zeroed with set cleared, so
  // the write asks for just these values. The driver's result code is returned as is, so tests can
  // check for refusals.
  int32_t Select(std::initializer_list<std::pair<int, int32_t>> items) {
    VEX_DATAINFW data{};
    for (auto [item, value] : items) {
      data.items[item].value = value;
      data.items[item].set = 1;
    }
    return accessor_->SetSettings(data);
  }
  // Settings expects the read to succeed, so a read failure is reported at the call site instead
  // of leaving a zeroed block that might match by chance.
  VEX_DATAINFW Settings() {
    VEX_DATAINFW data{};
    EXPECT_EQ(accessor_->GetSettings(data), 0);
    return data;
  }
  // Keeps only the enabled elements of an item's list, so each set a test compares holds exactly
  // what can be chosen under the current selection.
  std::set<int32_t> Enabled(int32_t item) {
    VEX_LISTHEADER header{};
    std::vector<VEX_LISTELEMENT> list;
    EXPECT_EQ(accessor_->GetList(item, header, list), 0) << item;
    std::set<int32_t> out;
    for (const VEX_LISTELEMENT& e : list)
      if (e.enabled) out.insert(e.value);
    return out;
  }

  // env_ is declared before accessor_, so the driver directory is set before any accessor exists
  // and outlives it.
  ScopedEnv env_{"QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir()};
  std::unique_ptr<VEXAccessor> accessor_;
};

TEST_F(Accessor, BindFillsThePrinterTypeRecordOfEachModel) {
  struct Case {
    const char* printer;
    int32_t type, version, flags, lowerTray;
    bool extension;
  } cases[] = {
      {drivertest::kDesktop, 1, 12, 2, 1, true},
      {drivertest::kLargeFormat, 2, 10, 0, 0, true},
      {drivertest::kOlder, 1, 6, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    VEX_PRINTERTYPEW* type = Bound(c.printer).PrinterType();
    // printerClass 3 and a nonzero supported field are expected for all three models. The
    // extension pointer is non-null only for the two models with an extension table; the older
    // model has none.
    EXPECT_EQ(type->printerClass, 3);
    EXPECT_NE(type->supported, 0);
    EXPECT_EQ(type->printerType, c.type);
    EXPECT_EQ(type->version, c.version);
    EXPECT_EQ(type->flags, c.flags);
    EXPECT_EQ(type->lowerTrayFlag, c.lowerTray);
    EXPECT_EQ(type->extension != nullptr, c.extension);
  }
}

TEST_F(Accessor, PrinterNameIsCutAtTheNameBuffer) {
  // The driver name is one character shorter than the name buffer, which leaves room for the
  // terminator.
  const std::string driver(kVexPrinterNameChars - 1, 'q');
  testsupport::TempDir models;
  testsupport::WriteFile(models.file("long.json"),
                         R"({"displayName": "Long", "drivers": [")" + driver + R"("],
    "sources": [{"id": 1, "name": "Tray", "sizes": [1]}],
    "sizes": [{"id": 1, "name": "A4", "width": 2100, "height": 2970}],
    "inks": [{"id": 1, "name": "Color", "media": [3]}],
    "qualities": [{"id": 3, "name": "Standard"}],
    "media": [{"id": 3, "name": "Plain", "qualities": [3]}],
    "defaults": {"source": 1, "size": 1, "ink": 1, "media": 3, "quality": 3}})");
  // The private driver directory holds only this model, and the environment variable points the
  // accessor at it.
  drivertest::PrivateDriverDir dir({models.file("long.json")});
  ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  VEXAccessor accessor;
  // 600 characters reach the driver as the first 511 and a terminator.
  EXPECT_EQ(accessor.PrinterSpecifies(driver + std::string(89, 'x')), 0);
  // A name one character shorter than the driver name does not match, so the cut falls at the
  // buffer size and not at some shorter prefix.
  EXPECT_EQ(accessor.PrinterSpecifies(std::string(driver.size() - 1, 'q')),
            VexResult::kUnsupportedPrinter);
}

TEST_F(Accessor, SettingsRoundTripWithAndWithoutExtensionTable) {
  for (const char* printer : {drivertest::kDesktop, drivertest::kOlder}) {
    SCOPED_TRACE(printer);
    Bound(printer);
    // The same selection is written to a model with an extension table and to one without. Both
    // read back the same values, and ink, which the request leaves out, reads 1.
    ASSERT_EQ(Select({{VexItem::kPaperSize, 9},
                      {VexItem::kMedia, 9},
                      {VexItem::kQuality, 4},
                      {VexItem::kCopies, 3}}),
              0);
    VEX_DATAINFW data = Settings();
    EXPECT_EQ(data.items[VexItem::kPaperSize].value, 9);
    EXPECT_EQ(data.items[VexItem::kMedia].value, 9);
    EXPECT_EQ(data.items[VexItem::kQuality].value, 4);
    EXPECT_EQ(data.items[VexItem::kInk].value, 1);
    // Copies travel by the whole-block write even with the extension table
    // (whose item reads do not cover them); the driver's DEVMODE shows them.
    _devicemodeW dm{};
    int32_t size = sizeof(dm);
    // size carries the buffer length in, and the returned DEVMODE shows the three copies written
    // with the rest of the block.
    ASSERT_EQ(accessor_->ApplyAndGetDevMode(&dm, &size), 0);
    EXPECT_EQ(dm.copies, 3);
    // A value the current selection does not offer is refused.
    EXPECT_EQ(Select({{VexItem::kQuality, 99}}), VexResult::kNotAvailable);
  }
}

TEST_F(Accessor, WritingStopsAtTheFirstRefusedItem) {
  Bound(drivertest::kDesktop);
  // Items are written in order. Source 1 is accepted, size 2 is refused and media 14 is never
  // reached, so the source reads 1 and the media stays at its earlier 9.
  EXPECT_EQ(Select({{VexItem::kPaperSource, 1}, {VexItem::kPaperSize, 2}, {VexItem::kMedia, 14}}),
            VexResult::kNotAvailable);  // the cassette has no A3
  VEX_DATAINFW data = Settings();
  EXPECT_EQ(data.items[VexItem::kPaperSource].value, 1);
  EXPECT_EQ(data.items[VexItem::kMedia].value, 9);
}

TEST_F(Accessor, SelectionsNarrowTheChoicesThatFollow) {
  Bound(drivertest::kDesktop);
  // Choosing source 101 alone narrows the lists of items 5 and 7 and also sets the borderless item
  // to 2, although that item was not written.
  ASSERT_EQ(Select({{VexItem::kPaperSource, 101}}), 0);  // borderless cassette
  EXPECT_EQ(Enabled(5), (std::set<int32_t>{1, 13}));
  EXPECT_EQ(Enabled(7), (std::set<int32_t>{9, 14}));
  EXPECT_EQ(Settings().items[VexItem::kBorderless].value, 2);

  // Moving back to source 7 with size 1 and ink 4 widens item 7's list to include 21, so media 21
  // can then be selected.
  ASSERT_EQ(Select({{VexItem::kPaperSource, 7}, {VexItem::kPaperSize, 1}, {VexItem::kInk, 4}}), 0);
  EXPECT_EQ(Enabled(7), (std::set<int32_t>{9, 14, 21}));
  ASSERT_EQ(Select({{VexItem::kMedia, 21}}), 0);
  EXPECT_EQ(Enabled(8), (std::set<int32_t>{4, 5}));
  EXPECT_EQ(Enabled(4), (std::set<int32_t>{1}));  // no margin expansion on matte
  ASSERT_EQ(Select({{VexItem::kInk, 1}, {VexItem::kMedia, 14}}), 0);
  // Going back to ink 1 and media 14 offers value 2 on item 4 again.
  EXPECT_EQ(Enabled(4), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(Enabled(1), (std::set<int32_t>{0, 5, 10}));
  // The small size offers no monochrome ink; choosing it moves the ink on.
  ASSERT_EQ(Select({{VexItem::kInk, 4}}), 0);
  ASSERT_EQ(Select({{VexItem::kPaperSize, 13}}), 0);
  // Size 13 is accepted rather than refused; the accessor moves the ink to 1 and leaves ink 4 out
  // of item 6's enabled list.
  EXPECT_EQ(Settings().items[VexItem::kInk].value, 1);
  EXPECT_EQ(Enabled(6).count(4), 0u);
}

TEST_F(Accessor, BorderlessSwitchesToTheDriverVariantOfTheSource) {
  Bound(drivertest::kDesktop);
  VEX_DATAINFW user{};
  // A user-defined size of height 2000 and width 1000 is set while the rear feed, source 7, is
  // current.
  user.items[VexItem::kPaperSize] = {kVexUserDefinedSize, 1, 0, 0, 0, 0, 2000, 1000, {}};
  ASSERT_EQ(accessor_->SetSettings(user), 0);
  // Size 256 needs its dimensions within the source's limits.
  EXPECT_EQ(Select({{VexItem::kPaperSize, 256}}), VexResult::kNotAvailable);
  // The variant has no user size: borderless is refused, the size kept.
  EXPECT_EQ(Select({{VexItem::kBorderless, 2}}), VexResult::kNotAvailable);
  // The refused borderless request leaves both source 7 and the user size in place.
  VEX_DATAINFW data = Settings();
  EXPECT_EQ(data.items[VexItem::kPaperSource].value, 7);
  EXPECT_EQ(data.items[VexItem::kPaperSize].value, kVexUserDefinedSize);
  ASSERT_EQ(Select({{VexItem::kPaperSize, 1}}), 0);
  // Once a fixed size is chosen, borderless 2 swaps source 7 for its variant 107 and borderless 1
  // swaps it back. Source 4 has no variant, so borderless is refused there.
  ASSERT_EQ(Select({{VexItem::kBorderless, 2}}), 0);
  data = Settings();
  EXPECT_EQ(data.items[VexItem::kPaperSource].value, 107);
  EXPECT_EQ(data.items[VexItem::kPaperSize].value, 1);
  ASSERT_EQ(Select({{VexItem::kBorderless, 1}}), 0);
  EXPECT_EQ(Settings().items[VexItem::kPaperSource].value, 7);
  ASSERT_EQ(Select({{VexItem::kPaperSource, 4}}), 0);
  EXPECT_EQ(Select({{VexItem::kBorderless, 2}}), VexResult::kNotAvailable);
}

TEST_F(Accessor, RangesAndListsHideExcludedSourcesAndInkFive) {
  struct Case {
    const char* printer;
    std::set<int32_t> disabledSources;
    bool inkFiveInRange;
  } cases[] = {
      {drivertest::kDesktop, {4, 536}, false},
      {drivertest::kLargeFormat, {256, 257}, false},
      {drivertest::kOlder, {536}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    Bound(c.printer);
    auto range = std::make_unique<VEX_RANGEINFW>();
    ASSERT_EQ(accessor_->GetRanges(*range), 0);
    std::set<int32_t> disabled;
    // The disabled sources are collected into a set and compared whole, so one extra or missing
    // exclusion fails the case.
    for (int i = 0; i < range->sourceCount; ++i)
      if (!range->sources[i].enabled) disabled.insert(range->sources[i].value);
    EXPECT_EQ(disabled, c.disabledSources);
    bool sawFive = false;
    // Where ink 5 appears in the range it must be disabled. Only the older model lists it at all.
    for (int i = 0; i < range->inkCount; ++i) {
      if (range->inks[i].value != 5) continue;
      sawFive = true;
      EXPECT_EQ(range->inks[i].enabled, 0);
    }
    EXPECT_EQ(sawFive, c.inkFiveInRange);
    // The wide-gamut capability is disabled only for the older model.
    EXPECT_EQ(range->capabilities[kVexCapabilityWideGamut].enabled,
              c.printer == drivertest::kOlder ? 0 : 1);
  }
  // The driver's own list still offers ink 5; the engine's copy does not.
  Bound(drivertest::kDesktop);
  VEX_LISTHEADER header{};
  const VEX_LISTELEMENT* raw = nullptr;
  // The raw extension list still has four elements, the fourth being ink 5 and enabled.
  // Enabled(6), built through GetList, leaves 5 out.
  ASSERT_EQ(accessor_->GetExtensionList(6, header, raw), 0);
  ASSERT_EQ(header.count, 4);
  EXPECT_EQ(raw[3].value, 5);
  EXPECT_EQ(raw[3].enabled, 1);
  EXPECT_EQ(Enabled(6), (std::set<int32_t>{1, 2, 4}));
  EXPECT_EQ(Enabled(2).count(4), 0u);
}

TEST_F(Accessor, UserDefinedSizeLimitsAndRangeElements) {
  Bound(drivertest::kDesktop);
  auto range = std::make_unique<VEX_RANGEINFW>();
  ASSERT_EQ(accessor_->GetRanges(*range), 0);
  const VEX_LISTELEMENT* user = nullptr;
  // The loop finds the user-defined size's element among the sizes. Its data array holds the
  // limits in tenths of a millimetre, heights before widths.
  for (int i = 0; i < range->sizeCount; ++i)
    if (range->sizes[i].value == kVexUserDefinedSize) user = &range->sizes[i];
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->data[0], 1270);   // minimum height
  EXPECT_EQ(user->data[1], 890);    // minimum width
  EXPECT_EQ(user->data[2], 11176);  // maximum height
  EXPECT_EQ(user->data[3], 3290);   // maximum width

  VEX_DATAINFW data{};
  data.items[VexItem::kPaperSize] = {kVexUserDefinedSize, 1, 0, 0, 0, 0, 2000, 1000, {}};
  ASSERT_EQ(accessor_->SetSettings(data), 0);
  VEX_DATAINFW read = Settings();
  EXPECT_EQ(read.items[VexItem::kPaperSize].userHeight, 2000);
  EXPECT_EQ(read.items[VexItem::kPaperSize].userWidth, 1000);
  // A width of 5000 is over the 3290 maximum, so the write is refused.
  data.items[VexItem::kPaperSize].userWidth = 5000;
  EXPECT_EQ(accessor_->SetSettings(data), VexResult::kNotAvailable);
}

TEST_F(Accessor, PrintingInformationFollowsSizeSourceAndQuality) {
  Bound(drivertest::kDesktop);
  VEX_PRINTINGINFW info{};
  // The paper dimensions are in device pixels: 11906 at 1440 dpi and 8419 at 720 dpi are both A4.
  // Each printable extent subtracts the offset on both sides, twice 170 and twice 85.
  ASSERT_EQ(accessor_->GetPrintingInfo(info), 0);  // A4, rear feed, 1440 x 720 dpi
  EXPECT_EQ(info.resolutionX, 1440);
  EXPECT_EQ(info.resolutionY, 720);
  EXPECT_EQ(info.paperWidth, 11906);
  EXPECT_EQ(info.paperHeight, 8419);
  EXPECT_EQ(info.leftOffset, 170);
  EXPECT_EQ(info.topOffset, 85);
  EXPECT_EQ(info.printableWidth, 11906 - 340);
  EXPECT_EQ(info.printableHeight, 8419 - 170);

  ASSERT_EQ(Select({{VexItem::kBorderless, 2}}), 0);
  ASSERT_EQ(accessor_->GetPrintingInfo(info), 0);
  // Borderless pushes the printable area past the sheet, giving negative offsets and a printable
  // width larger than the paper.
  EXPECT_LT(info.leftOffset, 0);
  EXPECT_GT(info.printableWidth, info.paperWidth);

  // This model leaves the first resolution pair empty for 10 x 15 in the cassette.
  ASSERT_EQ(Select({{VexItem::kPaperSource, 1}, {VexItem::kPaperSize, 13}}), 0);
  ASSERT_EQ(accessor_->GetPrintingInfo(info), 0);
  // With the first resolution pair zero, the only usable resolution is the fallback pair.
  EXPECT_EQ(info.resolutionX, 0);
  EXPECT_EQ(info.fallbackResolutionX, 1440);
  EXPECT_EQ(info.fallbackResolutionY, 720);
}

TEST_F(Accessor, StringsAndExtensionStrings) {
  VEXAccessor& a = Bound(drivertest::kDesktop);
  std::u16string text;
  ASSERT_EQ(a.GetString(VexStringKind::kMedia, 9, text), 0);
  EXPECT_EQ(text, u"Premium Glossy Photo");
  ASSERT_EQ(a.GetString(VexStringKind::kMediaSecondName, 9, text), 0);
  EXPECT_EQ(text, u"Glossy");
  // Media 3 has no second name, so that lookup returns nonzero.
  EXPECT_NE(a.GetString(VexStringKind::kMediaSecondName, 3, text), 0);
  ASSERT_EQ(a.GetString(VexStringKind::kDataFile, 0, text), 0);
  // The data-file string is a path. Converted to UTF-8, it must name a file that exists.
  EXPECT_TRUE(std::filesystem::exists(vextext::ToUtf8(text)));

  std::string utf8;
  // GetExtensionString gives UTF-8 directly, unlike GetString, which gives UTF-16.
  ASSERT_EQ(a.GetExtensionString(6, 1, utf8), 0);
  EXPECT_EQ(utf8, "4.12.0.7");
  ASSERT_EQ(a.GetExtensionString(1, 2, utf8), 0);
  EXPECT_EQ(utf8, "Pellion/PX-820/enhance.res");
  ASSERT_EQ(a.GetExtensionString(2280, 3, utf8), 0);
  EXPECT_EQ(utf8, "On");
  std::vector<std::string> profiles;
  ASSERT_EQ(a.GetExtensionStringList(1, 14, profiles), 0);
  ASSERT_EQ(profiles.size(), 1u);
  // The profile list holds one entry, a path that must exist.
  EXPECT_TRUE(std::filesystem::exists(profiles[0])) << profiles[0];

  // Binding again replaces accessor_, so from here on only wide is used and a is not.
  VEXAccessor& wide = Bound(drivertest::kLargeFormat);
  EXPECT_NE(wide.GetExtensionString(1, 2, utf8), 0);  // no enhancement resource
  ASSERT_EQ(wide.GetExtensionString(2120, 3, utf8), 0);
  EXPECT_EQ(utf8, "Heavy");
  int32_t user = -1;
  // The query answers 1 for media 912, 0 for media 9, and fails for 913.
  ASSERT_EQ(wide.QueryExtension(kVexQueryUserDefinedMedia, 912, user), 0);
  EXPECT_EQ(user, 1);
  ASSERT_EQ(wide.QueryExtension(kVexQueryUserDefinedMedia, 9, user), 0);
  EXPECT_EQ(user, 0);
  EXPECT_NE(wide.QueryExtension(kVexQueryUserDefinedMedia, 913, user), 0);

  VEXAccessor& old = Bound(drivertest::kOlder);
  // Without an extension table every extension call returns VEXAccessor::kMissing instead of a
  // driver code.
  EXPECT_EQ(old.GetExtensionString(6, 1, utf8), VEXAccessor::kMissing);
  EXPECT_EQ(old.GetExtensionStringList(1, 3, profiles), VEXAccessor::kMissing);
  EXPECT_EQ(old.ExtensionEntry64(1, 2, 3), VEXAccessor::kMissing);
  VEX_ITEM block{};
  EXPECT_EQ(old.SetExtensionItem(120, block), VEXAccessor::kMissing);
}

TEST_F(Accessor, LargeFormatExtensionItems) {
  VEXAccessor& a = Bound(drivertest::kLargeFormat);
  EXPECT_EQ(Enabled(120), (std::set<int32_t>{1, 2, 3}));
  // Selecting media 44 narrows item 120 to the single value 1 and leaves two choices each on items
  // 124 and 123.
  ASSERT_EQ(Select({{VexItem::kMedia, 44}}), 0);
  EXPECT_EQ(Enabled(120), (std::set<int32_t>{1}));
  EXPECT_EQ(Enabled(124), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(Enabled(123), (std::set<int32_t>{1, 2}));

  VEX_ITEM block{};
  block.value = 140;
  block.set = 1;
  // SetExtensionItem checks the value against the item's range: 140 passes, and 151 is over the
  // maximum of 150 that the list header reports.
  EXPECT_EQ(a.SetExtensionItem(44, block), 0);  // thickness within its range
  block.value = 151;
  EXPECT_EQ(a.SetExtensionItem(44, block), VexResult::kNotAvailable);
  VEX_LISTHEADER header{};
  const VEX_LISTELEMENT* elements = nullptr;
  ASSERT_EQ(a.GetExtensionList(44, header, elements), 0);
  EXPECT_EQ(header.hasRange, 1);
  // current shows 140, the last accepted value, not the refused 151.
  EXPECT_EQ(header.current, 140);
  EXPECT_EQ(header.maximum, 150);

  // Toning parameters apply only with the monochrome ink selected.
  block.value = 0;
  // With the current ink, item 53 is refused. After ink 4 is selected, every item from 53 to 59
  // accepts the same block.
  EXPECT_EQ(a.SetExtensionItem(53, block), VexResult::kNotAvailable);
  ASSERT_EQ(Select({{VexItem::kInk, 4}}), 0);
  for (int32_t item = 53; item <= 59; ++item) EXPECT_EQ(a.SetExtensionItem(item, block), 0) << item;

  // Roll widths are listed only while roll width mode is on.
  EXPECT_NE(a.GetExtensionList(71, header, elements), 0);
  block.value = 2;
  // Writing 2 to item 70 turns roll width mode on. Before that, the call for item 71's list fails.
  ASSERT_EQ(a.SetExtensionItem(70, block), 0);
  ASSERT_EQ(a.GetExtensionList(71, header, elements), 0);
  ASSERT_EQ(header.count, 3);
  EXPECT_EQ(elements[2].data[1], 11176);
}

TEST_F(Accessor, DevModeAfterApplying) {
  VEXAccessor& a = Bound(drivertest::kLargeFormat);
  ASSERT_EQ(Select({{VexItem::kPaperSize, 11}, {VexItem::kQuality, 6}, {VexItem::kCopies, 2}}), 0);
  int32_t size = 0;
  // A null buffer only reports the size needed. The second call fills a buffer of exactly that
  // size.
  ASSERT_EQ(a.ApplyAndGetDevMode(nullptr, &size), 0);
  auto blob = std::make_unique<unsigned char[]>(size);
  auto* dm = reinterpret_cast<_devicemodeW*>(blob.get());
  ASSERT_EQ(a.ApplyAndGetDevMode(dm, &size), 0);
  EXPECT_EQ(dm->paperWidth, 4200);
  EXPECT_EQ(dm->paperHeight, 5940);
  EXPECT_EQ(dm->resolutionX, 1440);
  EXPECT_EQ(dm->resolutionY, 1440);
  EXPECT_EQ(dm->copies, 2);
  EXPECT_EQ(dm->mediaType, 9);
  EXPECT_EQ(dm->quality, 6);
  EXPECT_EQ(vextext::ToUtf8(dm->qualityName), "Max Quality");
}

class BrokenModels : public ::testing::Test {
 protected:
  // Gives the path of a named fixture. Each test builds a private driver directory from the
  // fixtures it needs.
  static std::string Fixture(const char* name) { return drivertest::FixtureDir() + "/" + name; }
};

TEST_F(BrokenModels, BindFailsWithACodeNeverACrash) {
  struct Case {
    std::vector<std::string> files;
    const char* printer;
    int32_t expected;
  } cases[] = {
      {{}, "Test Faulty", VexResult::kUnsupportedPrinter},
      {{Fixture("faulty.json")}, "Someone Else", VexResult::kUnsupportedPrinter},
      {{Fixture("inconsistent.json")}, "Test Inconsistent", VexResult::kModelInconsistent},
      {{Fixture("broken.json")}, "Test Broken", VexResult::kModelUnreadable},
      // An unrelated broken file does not stop a good model from binding.
      {{Fixture("broken.json"), Fixture("faulty.json")}, "Test Faulty", 0},
  };
  // Each case gets its own directory and environment, and both go out of scope at the end of the
  // iteration, so one case's files do not reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    drivertest::PrivateDriverDir dir(c.files);
    ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
    VEXAccessor accessor;
    EXPECT_EQ(accessor.PrinterSpecifies(std::string(c.printer)), c.expected);
  }
}

TEST_F(BrokenModels, ModelFileRemovedOrCorruptedBeforeTheNextBind) {
  drivertest::PrivateDriverDir dir({Fixture("faulty.json")});
  ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  VEXAccessor accessor;
  ASSERT_EQ(accessor.PrinterSpecifies(std::string("Test Faulty")), 0);
  // Each bind reads the model file again. Rewritten with sources as a number, the file now reports
  // kModelInconsistent.
  testsupport::WriteFile(dir.ModelPath("faulty.json"),
                         "{\"drivers\": [\"Test Faulty\"], \"sources\": 5}");
  EXPECT_EQ(accessor.PrinterSpecifies(std::string("Test Faulty")), VexResult::kModelInconsistent);
  std::filesystem::remove(dir.ModelPath("faulty.json"));
  // Once the file is removed, binding reports kUnsupportedPrinter. The failed bind leaves the
  // accessor unbound, so GetPrintingInfo returns kNotBound.
  EXPECT_EQ(accessor.PrinterSpecifies(std::string("Test Faulty")), VexResult::kUnsupportedPrinter);
  VEX_PRINTINGINFW info{};
  EXPECT_EQ(accessor.GetPrintingInfo(info), VexResult::kNotBound);
}

TEST_F(BrokenModels, InjectedFailuresReachTheCaller) {
  drivertest::PrivateDriverDir dir({Fixture("faulty.json")});
  ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  VEXAccessor accessor;
  ASSERT_EQ(accessor.PrinterSpecifies(std::string("Test Faulty")), 0);
  // One unreadable extension item reads -1; the others are still read.
  VEX_DATAINFW data{};
  ASSERT_EQ(accessor.GetSettings(data), 0);
  // The faulty fixture makes the quality item unreadable. GetSettings still returns 0, with -1 in
  // that slot and the media still read as 3.
  EXPECT_EQ(data.items[VexItem::kQuality].value, -1);
  EXPECT_EQ(data.items[VexItem::kMedia].value, 3);
  VEX_PRINTINGINFW info{};
  // The driver's own code, 32, is passed through to the caller unchanged.
  EXPECT_EQ(accessor.GetPrintingInfo(info), 32);
}

// CatalogVexAccessor returns the same instance until ResetCatalogVexAccessor discards it, and the
// next call then creates another. The final reset keeps this test's instance from carrying over to
// later tests.
TEST(CatalogAccessor, IsCreatedOnceAndReplacedOnReset) {
  VEXAccessor* first = CatalogVexAccessor();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CatalogVexAccessor(), first);
  ResetCatalogVexAccessor();
  EXPECT_NE(CatalogVexAccessor(), nullptr);
  ResetCatalogVexAccessor();
}

}  // namespace
