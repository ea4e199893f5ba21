/*
 * Tests the POSIX implementation of CVPI::UtilImpl: UTF-8 and UTF-16 conversion with replacement
 * of malformed input, thumbnail path naming, bounded text formatting, local time, temporary files
 * under TMPDIR, opening files by UTF-8 path and running programs for their exit codes. Each test
 * builds its own PosixUtil. TempDir and ScopedEnv keep folder and environment changes inside one
 * test.
 */
#include "engine/core/UtilPosix.h"

#include <memory>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using CVPI::PosixUtil;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// FormatText takes only a va_list, so this wrapper turns C variadic arguments into one, and va_end
// follows the call.
int Format(const CVPI::UtilImpl& util, char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = util.FormatText(buffer, size, format, args);
  va_end(args);
  return n;
}

TEST(UtilPosixTest, TextConversions) {
  const PosixUtil util;
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"Größe ü ж 写真", u"Größe ü ж 写真"},
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},  // outside the BMP: a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util.Utf8ToWide(c.utf8), c.utf16);
    EXPECT_EQ(util.WideToUtf8(c.utf16), c.utf8);
  }
  // Invalid input becomes the replacement character, never a crash or a cut.
  EXPECT_EQ(util.Utf8ToWide("a\xFF"
                            "b\xC3"),
            u"a\uFFFDb\uFFFD");
  EXPECT_EQ(util.Utf8ToWide("\xE0\x80\x80"), u"\uFFFD");    // overlong
  EXPECT_EQ(util.Utf8ToWide("\xED\xA0\x80z"), u"\uFFFDz");  // encoded surrogate
  // A lone high surrogate with no pair becomes U+FFFD, whose UTF-8 bytes are EF BF BD, and the
  // following 'x' is kept.
  EXPECT_EQ(util.WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  // Here Utf8ToAnsi gives back the UTF-8 bytes unchanged.
  EXPECT_EQ(util.Utf8ToAnsi("Größe"), "Größe");
}

TEST(UtilPosixTest, ThumbnailPathInsertsBeforeLastDot) {
  const PosixUtil util;
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\a\\photo.json", "C:\\a\\photo_thumb.json"},
      {"C:\\d.e\\file", "C:\\d_thumb.e\\file"},
      {"/w/exif.json", "/w/exif_thumb.json"},
      {"/w/a.b.raw", "/w/a.b_thumb.raw"},
  };
  // The suffix goes before the last dot of the whole path, even a dot in a folder name:
  // "C:\d.e\file" becomes "C:\d_thumb.e\file".
  for (const auto& [in, expected] : cases) {
    std::string out;
    ASSERT_TRUE(util.ThumbnailPath(in, out)) << in;
    EXPECT_EQ(out, expected);
  }
  // The output is preset so the check shows that a path with no dot returns false and leaves it
  // untouched.
  std::string out = "unchanged";
  EXPECT_FALSE(util.ThumbnailPath("/no/dot/here", out));
  EXPECT_EQ(out, "unchanged");
}

TEST(UtilPosixTest, FormatTextAndLocalTime) {
  const PosixUtil util;
  char buffer[8];
  // The buffer holds 8 bytes, so "42-ab" fits with its terminator and the count is 5.
  EXPECT_EQ(Format(util, buffer, sizeof buffer, "%d-%s", 42, "ab"), 5);
  EXPECT_STREQ(buffer, "42-ab");
  // Text that does not fit gives -1 rather than the length it would need.
  EXPECT_EQ(Format(util, buffer, sizeof buffer, "%s", "too long text"), -1);
  EXPECT_EQ(Format(util, buffer, 0, "x"), -1);

  // With TZ set to UTC and tzset called, local time equals UTC.
  ScopedEnv tz("TZ", "UTC");
  tzset();
  std::tm tm{};
  // 86400*365 seconds is one non-leap year after 1970, so the result is 1 January 1971. tm_year
  // counts from 1900 (71) and tm_yday is 0.
  EXPECT_EQ(util.LocalTime(86400 * 365, tm), 0);
  EXPECT_EQ(tm.tm_year, 71);
  EXPECT_EQ(tm.tm_yday, 0);
}

TEST(UtilPosixTest, TempNamesAreCreatedInTheTempFolder) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.path());
  const PosixUtil util;
  EXPECT_EQ(util.PathSeparator(), '/');
  EXPECT_FALSE(util.IsGenericImpl());
  EXPECT_EQ(util.CreateDrawer(), nullptr);
  ASSERT_EQ(util.TempFolder(), dir.path() + "/");
  const std::string a = util.TempFileName();
  const std::string b = util.TempFileName();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // TempFileName returns a bare name that already exists as a file in TempFolder.
  EXPECT_EQ(a.find('/'), std::string::npos);
  EXPECT_TRUE(testsupport::PathExists(util.TempFolder() + a));
  EXPECT_EQ(util.RemoveFile(util.TempFolder() + a), 0);
  // Removing the same file a second time fails with -1.
  EXPECT_EQ(util.RemoveFile(util.TempFolder() + a), -1);

  // A TMPDIR naming a folder that does not exist gives an empty name.
  ScopedEnv gone("TMPDIR", dir.file("missing"));
  EXPECT_EQ(util.TempFileName(), "");
}

TEST(UtilPosixTest, OpensFilesByUtf8Path) {
  TempDir dir;
  const PosixUtil util;
  const std::string text = dir.file("Fotos ü/bild.txt");
  ASSERT_EQ(util.OpenCFile(text, "rb"), nullptr);
  // Because "Fotos ü" is a regular file, the path below it cannot be created, so opening for
  // writing yields null.
  testsupport::WriteFile(dir.file("Fotos ü"), "");  // a file where a folder is expected
  EXPECT_EQ(util.OpenCFile(text, "wb"), nullptr);

  // The core opens no TIFF file itself: the image library installs the
  // opener when the engine registers its commands.
  EXPECT_EQ(util.OpenTiff(dir.file("photo.tif"), "w"), nullptr);
  EXPECT_FALSE(testsupport::PathExists(dir.file("photo.tif")));
}

TEST(UtilPosixTest, StartsProgramsWithExitCodes) {
  const PosixUtil util;
  // "true" exits with 0 and "false" with 1. A program that cannot be started gives -1.
  EXPECT_EQ(util.RunAndWait("true", ""), 0);
  EXPECT_EQ(util.RunAndWait("false", ""), 1);
  EXPECT_EQ(util.RunAndWait("/no/such/program", "a"), -1);
  EXPECT_EQ(util.ShellOpen("true", "a b"), 0);
  EXPECT_EQ(util.ShellOpen("/no/such/program", ""), -1);
}

}  // namespace
