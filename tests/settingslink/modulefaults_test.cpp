// Faults of the reference settings module and the bridge that were found
// and fixed: each test shows the wrong behaviour it guards against.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "settingslink/CVexLink.h"
#include "settingslink/DriverDirectory.h"
#include "settingslink/VexText.h"
#include "tests/settingslink/DriverTestEnv.h"
#include "tests/support/StderrCapture.h"

namespace {

using testsupport::ScopedEnv;

// Zero-filled buffer, so a name shorter than the capacity stays terminated; CopyToBuffer cuts
// longer names to fit.
struct Name {
  char16_t chars[kVexPrinterNameChars] = {};
  explicit Name(const std::string& text) {
    vextext::CopyToBuffer(vextext::ToUtf16(text), chars, kVexPrinterNameChars);
  }
};

// Builds a data block in which only the listed items have set = 1; items are indexed directly by
// item number and every other item stays zero.
VEX_DATAINFW Select(std::initializer_list<std::pair<int, int32_t>> items) {
  VEX_DATAINFW data{};
  for (auto [item, value] : items) {
    data.items[item].value = value;
    data.items[item].set = 1;
  }
  return data;
}

// A link bound to a printer on construction; link and type are initialised by their member
// initialisers before this constructor's body uses them.
struct Bound {
  explicit Bound(const char* printer) {
    code = link.VEX_PrinterSpecifies(&type, Name(printer).chars);
  }
  // Set and Get share the scratch buffer, so Get reads the state that earlier Sets left.
  int32_t Set(std::initializer_list<std::pair<int, int32_t>> items) {
    VEX_DATAINFW d = Select(items);
    return link.VEX_SetData(scratch, &d);
  }
  // The return code of VEX_GetData is ignored; a failed call leaves the zeroed block.
  VEX_DATAINFW Get() {
    VEX_DATAINFW d{};
    link.VEX_GetData(scratch, &d);
    return d;
  }
  CVexPresetLink link{kVexSdkVersion};
  VEX_PRINTERTYPEW type{};
  char16_t scratch[kVexScratchChars] = {};
  // Holds -1 until the constructor stores the bind result.
  int32_t code = -1;
};

TEST(ModuleFaults, BorderlessNeverSwapsThePaperSizeSilently) {
  ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  Bound b(drivertest::kDesktop);
  ASSERT_EQ(b.code, 0);
  // Cassette (1) offers Letter (9); its borderless variant (101) does not.
  ASSERT_EQ(b.Set({{VexItem::kPaperSource, 1}, {VexItem::kPaperSize, 9}}), 0);
  // Borderless value 2 asks for the variant source; Letter has none, so the request is refused and
  // the checks below show size, source and the borderless value 1 all kept.
  EXPECT_EQ(b.Set({{VexItem::kBorderless, 2}}), VexResult::kNotAvailable);
  VEX_DATAINFW d = b.Get();
  EXPECT_EQ(d.items[VexItem::kPaperSize].value, 9);
  EXPECT_EQ(d.items[VexItem::kPaperSource].value, 1);
  EXPECT_EQ(d.items[VexItem::kBorderless].value, 1);
  // A4 is offered borderless: the variant source is selected.
  ASSERT_EQ(b.Set({{VexItem::kPaperSize, 1}}), 0);
  EXPECT_EQ(b.Set({{VexItem::kBorderless, 2}}), 0);
  d = b.Get();
  // With A4 the request succeeds by moving to the variant source 101 while the size stays A4.
  EXPECT_EQ(d.items[VexItem::kPaperSource].value, 101);
  EXPECT_EQ(d.items[VexItem::kPaperSize].value, 1);
}

TEST(ModuleFaults, ExtensionItemWithoutApplyFlagChangesNothing) {
  ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  Bound b(drivertest::kDesktop);
  ASSERT_EQ(b.code, 0);
  ASSERT_NE(b.type.extension, nullptr);
  VEX_EXTENSIONTABLE* t = b.type.extension;
  VEX_ITEM block{};
  ASSERT_EQ(t->getItem(VexExtItem::kPrintDirection, &block, t->context), 0);
  const int32_t before = block.value;
  // Toggles between 1 and 2, so the value always differs from before: 1 becomes 2, and anything
  // else becomes 1.
  block.value = before == 1 ? 2 : 1;
  // set = 0 means the value is not applied; setItem must still return 0 and leave the item as it
  // was.
  block.set = 0;
  EXPECT_EQ(t->setItem(VexExtItem::kPrintDirection, &block, t->context), 0);
  VEX_ITEM after{};
  ASSERT_EQ(t->getItem(VexExtItem::kPrintDirection, &after, t->context), 0);
  EXPECT_EQ(after.value, before);
  // The same block with set = 1 is applied.
  block.set = 1;
  EXPECT_EQ(t->setItem(VexExtItem::kPrintDirection, &block, t->context), 0);
  ASSERT_EQ(t->getItem(VexExtItem::kPrintDirection, &after, t->context), 0);
  EXPECT_EQ(after.value, block.value);
}

TEST(ModuleFaults, DevModeFallsBackToTheSecondResolutionPair) {
  ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  Bound b(drivertest::kDesktop);
  ASSERT_EQ(b.code, 0);
  // The model zeroes the first pair for 10 x 15 cm in the cassette.
  ASSERT_EQ(b.Set({{VexItem::kPaperSource, 1}, {VexItem::kPaperSize, 13}}), 0);
  VEX_PRINTINGINFW info{};
  ASSERT_EQ(b.link.VEX_GetPrintingInfo(&info), 0);
  ASSERT_EQ(info.resolutionX, 0);
  int32_t size = 0;
  // A null buffer asks only for the size; the second call fills a byte buffer of exactly that
  // size.
  ASSERT_EQ(b.link.VEX_GetDevMode(nullptr, &size), 0);
  std::vector<unsigned char> blob(static_cast<size_t>(size));
  auto* dm = reinterpret_cast<_devicemodeW*>(blob.data());
  ASSERT_EQ(b.link.VEX_GetDevMode(dm, &size), 0);
  // The DEVMODE must carry the fallback pair from the printing info, not the zero first pair.
  EXPECT_EQ(dm->resolutionX, info.fallbackResolutionX);
  EXPECT_EQ(dm->resolutionY, info.fallbackResolutionY);
  EXPECT_GT(dm->resolutionX, 0);
}

TEST(ModuleFaults, ExtensionStringsOutliveARebind) {
  ScopedEnv env("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
  Bound b(drivertest::kDesktop);
  ASSERT_EQ(b.code, 0);
  VEX_EXTENSIONTABLE* t = b.type.extension;
  const char16_t* version = nullptr;
  ASSERT_EQ(t->getString(&version, t->context, 6, 1), 0);
  // A copy taken before rebinding, to compare the old pointer's text against afterwards.
  const std::u16string copy = version;
  VEX_PRINTERTYPEW other{};
  // Rebinding the same link to another model must not free or overwrite the strings handed out for
  // the first.
  ASSERT_EQ(b.link.VEX_PrinterSpecifies(&other, Name(drivertest::kLargeFormat).chars), 0);
  const char16_t* second = nullptr;
  ASSERT_EQ(other.extension->getString(&second, other.extension->context, 6, 1), 0);
  EXPECT_EQ(std::u16string(version), copy);  // still readable (ASan: no use after free)
  // The second model's string differs, so the equality above is not the new text showing through
  // the old pointer.
  EXPECT_NE(std::u16string(second), copy);
}

TEST(ModuleFaults, CutTextNeverSplitsASurrogatePair) {
  // U+1D11E takes two UTF-16 units, so the text is four units long.
  const std::u16string clef = u"ab\U0001D11E";  // a, b, high, low
  struct Case {
    std::size_t capacity;
    std::u16string expected;
  };
  for (const Case& c : {Case{3, u"ab"}, Case{4, u"ab"}, Case{5, clef}, Case{2, u"a"}}) {
    char16_t buffer[8];
    // Filled with 0xff bytes so a missing terminator shows up as stray characters in the
    // comparison.
    std::memset(buffer, 0xff, sizeof(buffer));
    // Capacity includes the terminator: 3 holds "ab"; 4 would end on the high half, so it also
    // stops at "ab"; 5 holds all four units; 2 holds "a".
    vextext::CopyToBuffer(clef, buffer, c.capacity);
    EXPECT_EQ(std::u16string(buffer), c.expected) << c.capacity;
  }
}

// The module path limit counts characters: a driver folder whose path is
// longer than the limit in UTF-8 bytes but not in characters is loaded.
TEST(ModuleFaults, ModulePathLimitCountsCharactersNotBytes) {
  // Each é is two UTF-8 bytes: 120 bytes per folder, 240 bytes plus separators for both, against
  // 121 characters.
  std::string folder;  // two folders of 60 two-byte characters each
  for (int i = 0; i < 60; ++i) folder += "\u00e9";
  drivertest::PrivateDriverDir dir({drivertest::BuiltModelDir() + "/px820.json"},
                                   folder + "/" + folder);
  ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  const std::string module = dir.path() + "/3/" + kVexModuleFileName;
  // Confirms the byte length really exceeds the limit, so the test would catch a byte count.
  ASSERT_GT(module.size(), kVexMaxModulePath);
  // The full path comes back uncut.
  EXPECT_EQ(VexModulePath(), module);
  Bound b(drivertest::kDesktop);
  EXPECT_EQ(b.code, 0);
}

// The loader's reasons for refusing a module reach standard error with
// QUILLOT_LOG=1 and nothing is written without it.
TEST(ModuleFaults, LoaderMessagesAreLoggedOnlyWhenAsked) {
  drivertest::PrivateDriverDir notObject({});
  const std::string notObjectModule = notObject.path() + "/3/" + kVexModuleFileName;
  // 4096 'x' bytes, which the dynamic loader cannot open as a shared object.
  testsupport::WriteFile(notObjectModule, std::string(4096, 'x'));
  struct Case {
    std::string driverDir;
    std::string detail;  // in the logged line
  };
  // Each case names a driver folder whose module is refused and text the logged line must contain;
  // the second uses a prebuilt variant whose refusal names VEX_IsSupportedUnicode.
  const Case cases[] = {
      {notObject.path(), notObjectModule + ": "},
      {std::string(REFDRIVER_VARIANTS_DIR) + "/no_unicode", "VEX_IsSupportedUnicode"},
  };
  testsupport::TempDir logs;
  for (const Case& c : cases) {
    for (const char* setting : {"", "1"}) {
      SCOPED_TRACE(c.driverDir + " QUILLOT_LOG=" + setting);
      ScopedEnv dir("QUILLOT_DRIVER_DIR", c.driverDir);
      ScopedEnv log("QUILLOT_LOG", setting);
      testsupport::StderrCapture capture(logs.file("stderr"));
      // Binding fails in every case; only the logging differs between the two settings.
      EXPECT_EQ(Bound(drivertest::kDesktop).code, VexLinkResult::kBindFailed);
      const std::string text = capture.Text();
      if (*setting == '\0') {
        EXPECT_EQ(text, "");
      } else {
        // rfind with position 0 matches only at the start, so the line must begin with the prefix.
        EXPECT_EQ(text.rfind("quillot: dl: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
      }
    }
  }
}

// Destroying the last link unloads the module: a module file replaced
// between two binds is the one the second bind uses.
TEST(ModuleFaults, LastLinkUnloadsTheModule) {
  drivertest::PrivateDriverDir dir({drivertest::BuiltModelDir() + "/px820.json"});
  ScopedEnv env("QUILLOT_DRIVER_DIR", dir.path());
  const std::string module = dir.path() + "/3/" + kVexModuleFileName;
  {
    Bound b(drivertest::kDesktop);
    ASSERT_EQ(b.code, 0);
    // RTLD_NOLOAD returns a handle only if the module is already mapped, and each such handle adds
    // a reference.
    EXPECT_NE(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded while linked";
    if (void* h = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(h);
      // Two dlclose calls balance the two NOLOAD opens above, so this test's references do not
      // keep the module mapped after the link is gone.
      dlclose(h);
    }
  }
  // Null here means the last link's destruction dropped the module from memory.
  EXPECT_EQ(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "still mapped after the last link";
  // Replace the file with a build whose instance creation fails.
  std::filesystem::remove(module);
  std::filesystem::copy_file(
      std::string(REFDRIVER_VARIANTS_DIR) + "/create_fails/3/" + kVexModuleFileName, module);
  Bound again(drivertest::kDesktop);
  // A nonzero code shows the second bind loaded the replacement file, not a copy still in memory.
  EXPECT_NE(again.code, 0) << "the old module answered";
}

}  // namespace
