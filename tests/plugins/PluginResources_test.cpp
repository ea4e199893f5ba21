/*
 * Checks the plug-in's locale-to-language mapping, its message table and its export-file helpers
 * by calling them directly, without loading the plug-in.
 */
#include <gtest/gtest.h>

#include "plugins/imageeditor/ExportFiles.h"
#include "plugins/imageeditor/PluginResources.h"
#include "tests/support/TestSupport.h"

using namespace imageeditor;

TEST(PluginResourcesTest, LocaleChoosesLanguage) {
  // Territory, codeset and modifier suffixes are ignored except for Chinese, where the territory
  // chooses the variant. C, POSIX, the empty locale and unlisted languages all map to the same
  // value as English.
  const std::pair<const char*, int> cases[] = {
      {"de_DE.UTF-8", 1031},
      {"de_AT", 1031},
      {"en_GB.UTF-8", 1033},
      {"fr_CA.UTF-8@euro", 1036},
      {"it_IT", 1040},
      {"ja_JP.UTF-8", 1041},
      {"ko_KR.UTF-8", 18},
      {"nl_BE", 1043},
      {"pt_BR.UTF-8", 22},
      {"ru_RU.UTF-8", 25},
      {"es_ES.UTF-8", 3082},
      {"zh_CN.UTF-8", 4},
      {"zh_TW.UTF-8", 1028},
      {"zh_HK", 1028},
      {"C", 1033},
      {"POSIX", 1033},
      {"", 1033},
      {"sv_SE.UTF-8", 1033},
  };
  for (const auto& [locale, language] : cases)
    EXPECT_EQ(LanguageForLocale(locale), language) << locale;

  // When both are set, LC_ALL takes precedence over LANG.
  testsupport::ScopedEnv all("LC_ALL", "fr_FR.UTF-8");
  testsupport::ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(UserLanguage(), 1036);
}

TEST(PluginResourcesTest, EveryLanguageHasEveryMessage) {
  const int languages[] = {4, 18, 22, 25, 1028, 1031, 1033, 1036, 1040, 1041, 1043, 3082};
  for (int language : languages) {
    // Every language's text must be non-empty, must differ from the 1033 text and must keep the
    // product name or the number 32767.
    for (int id : {kMessageCannotStart, kMessageTypeNotSupported, kMessageTypesNotSupported}) {
      const std::string text = MessageText(id, language);
      EXPECT_FALSE(text.empty()) << language << "/" << id;
      if (language != 1033) {
        EXPECT_NE(text, MessageText(id, 1033)) << language << "/" << id;
      }
      // Every translation keeps the product name or the numbers of the requirements.
      const char* kept = id == kMessageCannotStart ? "Quillot" : "32767";
      EXPECT_NE(text.find(kept), std::string::npos) << language << "/" << id;
    }
  }
  EXPECT_EQ(MessageText(kMessageTypesNotSupported, 1033),
            "Unsupported image type. \n\nThe following image types are supported:\n- at least 200 "
            "x 200 to "
            "32767 x 32767 pixel images\n- RGB or Grayscale\n- Either 8 or 16 Bits/Channel");
  // An unknown language falls back to the 1033 text; an unknown message id gives an empty string.
  EXPECT_EQ(MessageText(kMessageCannotStart, 9999), MessageText(kMessageCannotStart, 1033));
  EXPECT_EQ(MessageText(42, 1033), "");
}

TEST(ExportFilesTest, SafeStemKeepsWholeCharacters) {
  // 243 ASCII bytes then a two-byte character: the cut at 244 would split it.
  const std::string title = std::string(243, 'a') + "é" + "tail";
  // The cut falls before the two-byte character rather than inside it, leaving 243 bytes.
  EXPECT_EQ(SafeFileStem(title), std::string(243, 'a'));
  EXPECT_EQ(SafeFileStem(std::string(244, 'b')), std::string(244, 'b'));
  // Control characters are each replaced with '_'.
  EXPECT_EQ(SafeFileStem("\x01\x7f"), "__");
}

TEST(ExportFilesTest, ReservesNumberedNames) {
  testsupport::TempDir dir;
  EXPECT_EQ(ReserveExportFile(dir.path(), "Sunset"), dir.path() + "/Sunset.tif");
  EXPECT_EQ(ReserveExportFile(dir.path(), "Sunset"), dir.path() + "/Sunset.1.tif");
  testsupport::WriteFile(dir.path() + "/Sunset.3.tif", "");
  // The gap at 2 is filled before moving past the taken 3, so the next reservation is 4.
  EXPECT_EQ(ReserveExportFile(dir.path(), "Sunset"), dir.path() + "/Sunset.2.tif");
  EXPECT_EQ(ReserveExportFile(dir.path(), "Sunset"), dir.path() + "/Sunset.4.tif");
  // Reserving in a folder that does not exist returns an empty path.
  EXPECT_EQ(ReserveExportFile(dir.file("missing"), "Sunset"), "");
}
