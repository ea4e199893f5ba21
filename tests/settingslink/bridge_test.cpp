// The bridge against the reference settings module: loading, refusals,
// forwarding and the sharing of one connection between copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settingslink/CVexLink.h"
#include "settingslink/VexText.h"
#include "tests/settingslink/DriverTestEnv.h"

namespace {

using testsupport::ScopedEnv;

// Builds a printer-name buffer of kVexPrinterNameChars UTF-16 units that starts all zero, so every
// unit CopyToBuffer does not write stays null; callers pass the temporary's chars straight into a
// bind, and it lives until that call returns.
struct Name {
  char16_t chars[kVexPrinterNameChars] = {};
  explicit Name(const std::string& text) {
    vextext::CopyToBuffer(vextext::ToUtf16(text), chars, kVexPrinterNameChars);
  }
};

// Each variant directory is used as the whole QUILLOT_DRIVER_DIR, so the bridge loads that
// variant's module instead of the built one.
std::string Variant(const char* name) { return std::string(REFDRIVER_VARIANTS_DIR) + "/" + name; }

// The same link object goes from a failed bind to a working one, and between them the other calls
// answer kNotLoaded without attempting a load of their own.
TEST(BridgeLoad, MissingModuleFailsBindThenEveryCallUntilABindSucceeds) {
  testsupport::TempDir empty;
  CVexPresetLink link(kVexSdkVersion);
  VEX_PRINTERTYPEW type{};
  VEX_RANGEINFW range{};
  {
    // Kept in an inner block so this setting is restored before the built driver folder is set
    // below.
    ScopedEnv env("QUILLOT_DRIVER_DIR", empty.path());
    EXPECT_EQ(link.VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars),
              VexLinkResult::kBindFailed);
    EXPECT_EQ(link.VEX_GetRange(&range), VexLinkResult::kNotLoaded);
    EXPECT_EQ(link.VEX_SetToDriver(), VexLinkResult::kNotLoaded);
    EXPECT_EQ(link.VEX_SetPresetOfIndex(0, 0), VexLinkResult::kNotLoaded);
  }
  // A failed load leaves the connection unloaded, so the next bind retries.
  ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  EXPECT_EQ(link.VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars), 0);
  EXPECT_EQ(link.VEX_GetRange(&range), 0);
  EXPECT_EQ(type.printerClass, 3);
}

// Table-driven: each case points the driver folder at one broken module variant, binds with a
// preset or a plain link of the given SDK version, and expects the bind result.
TEST(BridgeLoad, RefusesModulesThatLackAnExportOrFailToCreate) {
  struct Case {
    const char* variant;
    bool preset;
    int32_t version;
    int32_t expected;
  } cases[] = {
      // Missing only the last preset function: refused even by a plain link.
      {"no_preset_by_id", false, kVexSdkVersion, VexLinkResult::kBindFailed},
      {"no_preset_by_id", true, kVexSdkVersion, VexLinkResult::kBindFailed},
      {"no_unicode", true, kVexSdkVersion, VexLinkResult::kBindFailed},
      // Creation answering "out of memory" is passed on as 4, anything else as 11.
      {"create_oom", true, kVexSdkVersion, VexLinkResult::kNoConnection},
      {"create_fails", false, kVexSdkVersion, VexLinkResult::kBindFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    // Scoped to the iteration, so every case starts from the environment the test began with.
    ScopedEnv env("QUILLOT_DRIVER_DIR", Variant(c.variant));
    VEX_PRINTERTYPEW type{};
    int32_t result = 0;
    // For a preset link the refused bind is also checked to leave nothing loaded, since
    // SetToDriver then answers kNotLoaded.
    if (c.preset) {
      CVexPresetLink link(c.version);
      result = link.VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars);
      EXPECT_EQ(link.VEX_SetToDriver(), VexLinkResult::kNotLoaded);
    } else {
      CVexLink link(c.version);
      result = link.VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars);
    }
    EXPECT_EQ(result, c.expected);
  }
  // The real module refuses an instance of too old an SDK version.
  ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  CVexLink old(5);
  VEX_PRINTERTYPEW type{};
  EXPECT_EQ(old.VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars),
            VexLinkResult::kBindFailed);
}

// A 301-character folder path has to come back as an ordinary bind failure from the bridge.
TEST(BridgeLoad, DriverDirectoryPathTooLongIsALoadFailure) {
  ScopedEnv env("QUILLOT_DRIVER_DIR", "/" + std::string(300, 'd'));
  CVexLink link;
  VEX_PRINTERTYPEW type{};
  EXPECT_EQ(link.VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars),
            VexLinkResult::kBindFailed);
}

// Every test of this fixture runs against the built driver folder, and the variable is restored
// when the fixture is destroyed.
class BridgeBound : public ::testing::Test {
 protected:
  ScopedEnv env_{"QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir()};
};

TEST_F(BridgeBound, BindsModelsByDriverNameAndRejectsUnknownPrinters) {
  CVexPresetLink link(kVexSdkVersion);
  VEX_PRINTERTYPEW type{};
  ASSERT_EQ(link.VEX_PrinterSpecifies(&type, Name(drivertest::kLargeFormat).chars), 0);
  EXPECT_EQ(type.printerType, 2);
  EXPECT_NE(type.extension, nullptr);
  EXPECT_EQ(vextext::ToUtf8(type.modelName), "Pellion LF-4600");
  // Rebinding replaces the model; an unknown printer is the module's own code.
  ASSERT_EQ(link.VEX_PrinterSpecifies(&type, Name(drivertest::kOlder).chars), 0);
  EXPECT_EQ(type.extension, nullptr);
  EXPECT_EQ(link.VEX_PrinterSpecifies(&type, Name("No Such Printer").chars),
            VexResult::kUnsupportedPrinter);
  VEX_DATAINFW data{};
  char16_t scratch[kVexScratchChars] = {};
  // The previous bind succeeded, yet after the unknown printer's failed bind GetData answers
  // kNotBound, so a failed rebind leaves the link unbound.
  EXPECT_EQ(link.VEX_GetData(scratch, &data), VexResult::kNotBound);
}

// "Studio Wide" is no driver name; queues.json maps it to the large-format driver, which is why
// printerType matches the 2 seen when binding that driver directly.
TEST_F(BridgeBound, QueueNameResolvesThroughTheFolderSpooler) {
  testsupport::TempDir spool;
  testsupport::WriteFile(
      spool.file("queues.json"),
      R"({"queues":[{"name":"Studio Wide","driver":"Pellion LF-4600","port":"file"}]})");
  ScopedEnv spooler("QUILLOT_SPOOLER", "folder:" + spool.path());
  CVexPresetLink link(kVexSdkVersion);
  VEX_PRINTERTYPEW type{};
  ASSERT_EQ(link.VEX_PrinterSpecifies(&type, Name("Studio Wide").chars), 0);
  EXPECT_EQ(type.printerType, 2);
}

// Copy construction and assignment both end up on the connection made by the original, and it
// stays usable after the original is destroyed.
TEST_F(BridgeBound, CopiesShareOneConnectionReleasedOnce) {
  VEX_PRINTERTYPEW type{};
  auto original = std::make_unique<CVexPresetLink>(kVexSdkVersion);
  ASSERT_EQ(original->VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars), 0);
  CVexPresetLink copy(*original);
  CVexPresetLink assigned(kVexSdkVersion);
  assigned = copy;  // releases its own unused connection
  CVexPresetLink& self = assigned;
  assigned = self;  // self-assignment keeps the connection
  original.reset();
  // The shared connection outlives the link that made it.
  VEX_RANGEINFW range{};
  EXPECT_EQ(copy.VEX_GetRange(&range), 0);
  EXPECT_EQ(assigned.VEX_GetRange(&range), 0);
  CVexLink base = copy;  // slicing copy shares the same connection too
  EXPECT_EQ(base.VEX_GetRange(&range), 0);
}

TEST_F(BridgeBound, ForwardsSettingsDevModeAndPresets) {
  CVexPresetLink link(kVexSdkVersion);
  VEX_PRINTERTYPEW type{};
  ASSERT_EQ(link.VEX_PrinterSpecifies(&type, Name(drivertest::kDesktop).chars), 0);

  char16_t scratch[kVexScratchChars] = {};
  VEX_DATAINFW data{};
  data.items[VexItem::kMedia] = {14, 1, 0, 0, 0, 0, 0, 0, {}};
  data.items[VexItem::kCopies] = {3, 1, 0, 0, 0, 0, 0, 0, {}};
  ASSERT_EQ(link.VEX_SetData(scratch, &data), 0);

  int32_t size = 0;
  // A null buffer asks only for the size, which must be sizeof(_devicemodeW); one unit less is
  // refused with kBufferTooSmall before anything is written.
  ASSERT_EQ(link.VEX_GetDevMode(nullptr, &size), 0);
  ASSERT_EQ(size, static_cast<int32_t>(sizeof(_devicemodeW)));
  _devicemodeW dm{};
  int32_t tooSmall = size - 1;
  EXPECT_EQ(link.VEX_GetDevMode(&dm, &tooSmall), VexResult::kBufferTooSmall);
  ASSERT_EQ(link.VEX_GetDevMode(&dm, &size), 0);
  // Copies 3 and media 14 are the values just set through SetData, so the DEVMODE reflects the
  // link's current settings.
  EXPECT_EQ(dm.magic, kVexDevModeMagic);
  EXPECT_EQ(dm.paperWidth, 2100);
  EXPECT_EQ(dm.paperHeight, 2970);
  EXPECT_EQ(dm.copies, 3);
  EXPECT_EQ(dm.mediaType, 14);
  EXPECT_EQ(dm.quality, 4);
  EXPECT_EQ(dm.resolutionX, 1440);
  EXPECT_EQ(dm.resolutionY, 720);
  EXPECT_EQ(vextext::ToUtf8(dm.mediaName), "Lustre Photo Paper");

  // A DEVMODE written back selects what it names.
  dm.paperSize = 9;
  dm.copies = 2;
  ASSERT_EQ(link.VEX_SetDevMode(&dm), 0);
  ASSERT_EQ(link.VEX_GetData(scratch, &data), 0);
  EXPECT_EQ(data.items[VexItem::kPaperSize].value, 9);
  EXPECT_EQ(data.items[VexItem::kCopies].value, 2);
  dm.magic = 0;
  EXPECT_EQ(link.VEX_SetDevMode(&dm), VexResult::kBadArgument);

  VEX_PRESETINFW wanted{};
  wanted.presetId = 2;
  int32_t index = -1;
  // Preset id 2 sits at index 1, so ids and indices are not interchangeable; applying id 2 gives
  // media 3 and quality 2.
  ASSERT_EQ(link.VEX_SelectPreset(&index, nullptr, &wanted), 0);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(link.VEX_SetPresetOfPresetID(2, 0), 0);
  ASSERT_EQ(link.VEX_GetData(scratch, &data), 0);
  EXPECT_EQ(data.items[VexItem::kMedia].value, 3);
  EXPECT_EQ(data.items[VexItem::kQuality].value, 2);
  VEX_PRESETDATAW preset{};
  ASSERT_EQ(link.VEX_GetPresetOfPresetID(&preset, 1), 0);
  EXPECT_EQ(vextext::ToUtf8(preset.name), "Glossy Photo Best");
  // Only items the preset itself sets carry set 1: media is set, ink is not.
  EXPECT_EQ(preset.settings.items[VexItem::kMedia].set, 1);
  EXPECT_EQ(preset.settings.items[VexItem::kInk].set, 0);
  // The index 7 is past the presets, which gives kNoSuchItem.
  EXPECT_EQ(link.VEX_GetPresetOfIndex(&preset, 7), VexResult::kNoSuchItem);

  // Starts at 1 so the 0 read back proves PrintDialog wrote it.
  int32_t accepted = 1;
  EXPECT_EQ(link.VEX_PrintDialog(&accepted), 0);
  EXPECT_EQ(accepted, 0);
}

TEST(BridgeStrings, LongStringIsCutToTheBuffer) {
  std::string longName(300, 'm');
  testsupport::TempDir models;
  testsupport::WriteFile(models.file("long.json"), R"({"displayName": "Long", "drivers": ["Long"],
    "sources": [{"id": 1, "name": "Tray", "sizes": [1]}],
    "sizes": [{"id": 1, "name": "A4", "width": 2100, "height": 2970}],
    "inks": [{"id": 1, "name": "Color", "media": [3]}],
    "qualities": [{"id": 3, "name": "Standard"}],
    "media": [{"id": 3, "name": ")" + longName + R"(", "qualities": [3]}],
    "defaults": {"source": 1, "size": 1, "ink": 1, "media": 3, "quality": 3}})");
  // The private folder holds only long.json beside the copied module, so "Long" binds to that
  // description.
  drivertest::PrivateDriverDir dir({models.file("long.json")});
  ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  CVexPresetLink link(kVexSdkVersion);
  VEX_PRINTERTYPEW type{};
  ASSERT_EQ(link.VEX_PrinterSpecifies(&type, Name("Long").chars), 0);
  char16_t text[kVexStringChars];
  // Filled with 0xAB so a missing terminator would show: the 300-character name must come back cut
  // to kVexStringChars - 1 units with a null in the last slot.
  std::memset(text, 0xAB, sizeof(text));
  ASSERT_EQ(link.VEX_GetString(text, VexStringKind::kMedia, 3), 0);
  EXPECT_EQ(vextext::BoundedLength(text, kVexStringChars), kVexStringChars - 1);
  EXPECT_EQ(text[kVexStringChars - 1], u'\0');
}

}  // namespace
