/*
 * Checks the file helpers against a real temporary folder: the temp-folder lookup driven by
 * TMPDIR, unique-file creation, one-level and recursive directory creation, truncation and
 * removal, readability, stream opening, the home-folder lookup and path joining. Names with spaces
 * and non-ASCII letters are used throughout. Each ScopedEnv sets its variable only until the end
 * of its enclosing block.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"
#include "tests/support/TestSupport.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(TempFilesTest, SystemTempFolderFollowsTmpdirWithTrailingSlash) {
  {
    ScopedEnv env("TMPDIR", "/some/where");
    EXPECT_EQ(platform::SystemTempFolder(), "/some/where/");
  }
  {
    ScopedEnv env("TMPDIR", "/some/where/");
    EXPECT_EQ(platform::SystemTempFolder(), "/some/where/");
  }
  {
    ScopedEnv env("TMPDIR", "");
    // An empty TMPDIR counts as unset, so the fallback /tmp is returned, with its trailing slash.
    EXPECT_EQ(platform::SystemTempFolder(), "/tmp/");
  }
}

TEST(TempFilesTest, UniqueFilesAreCreatedAndDistinct) {
  TempDir dir;
  const std::string folder = dir.path() + "/sp ace ü/";
  ASSERT_TRUE(platform::MakeDirectory(folder.substr(0, folder.size() - 1)));
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::string path = platform::CreateUniqueFile(folder, "qlt");
    ASSERT_FALSE(path.empty());
    // rfind starting at position 0 only finds a match at the very start, so this checks that the
    // path begins with the folder followed by "qlt".
    EXPECT_EQ(path.rfind(folder + "qlt", 0), 0u) << path;
    EXPECT_TRUE(platform::IsRegularFile(path));
    names.insert(path);
  }
  // Fifty entries in the set show that no path was returned twice.
  EXPECT_EQ(names.size(), 50u);
  // A folder that does not exist gives an empty string instead of a path.
  EXPECT_EQ(platform::CreateUniqueFile(dir.file("missing/"), "qlt"), "");
}

TEST(FileSystemTest, MakeDirectoriesCreatesEachMissingParent) {
  TempDir dir;
  const std::string deep = dir.path() + "/a b/ünï/c";
  EXPECT_TRUE(platform::MakeDirectories(deep));
  EXPECT_TRUE(platform::IsDirectory(deep));
  EXPECT_TRUE(platform::MakeDirectories(deep));  // existing is fine
  // The doubled and trailing slashes are accepted, so empty path segments do not make the call
  // fail.
  EXPECT_TRUE(platform::MakeDirectories(deep + "//d/"));
  EXPECT_TRUE(platform::IsDirectory(deep + "/d"));

  // A file in the way stops the creation.
  testsupport::WriteFile(dir.file("file"), "x");
  // A regular file where a folder is needed makes MakeDirectories fail; MakeDirectory also fails
  // when a file already has that name.
  EXPECT_FALSE(platform::MakeDirectories(dir.file("file") + "/sub"));
  EXPECT_FALSE(platform::MakeDirectory(dir.file("file")));
  // MakeDirectory creates one level only.
  EXPECT_FALSE(platform::MakeDirectory(dir.path() + "/x/y"));
  // The failed call leaves no partly created "x" folder behind.
  EXPECT_FALSE(platform::IsDirectory(dir.path() + "/x"));
}

TEST(FileSystemTest, CreateOrTruncateAndRemove) {
  TempDir dir;
  const std::string marker = dir.file(".IsVizTemp");
  testsupport::WriteFile(marker, "old content");
  EXPECT_TRUE(platform::CreateOrTruncate(marker));
  EXPECT_EQ(testsupport::ReadFile(marker), "");
  EXPECT_FALSE(platform::CreateOrTruncate(dir.file("missing/x")));
  // A directory cannot be truncated, so the call fails.
  EXPECT_FALSE(platform::CreateOrTruncate(dir.path()));  // a folder

  EXPECT_TRUE(platform::RemoveFilePath(marker));
  EXPECT_FALSE(platform::RemoveFilePath(marker));
  EXPECT_FALSE(platform::RemoveFilePath(dir.path()));
}

TEST(FileSystemTest, ReadabilityAndStreams) {
  TempDir dir;
  const std::string file = dir.file("ünï code.txt");
  testsupport::WriteFile(file, "");
  EXPECT_TRUE(platform::IsReadableFile(file));  // empty files count
  EXPECT_FALSE(platform::IsReadableFile(dir.path()));
  EXPECT_FALSE(platform::IsReadableFile(dir.file("missing")));
  // Root ignores permission bits, so the unreadable-file case only holds for other users.
  if (geteuid() != 0) {
    const std::string locked = dir.file("locked");
    testsupport::WriteFile(locked, "x");
    chmod(locked.c_str(), 0);
    EXPECT_FALSE(platform::IsReadableFile(locked));
  }

  std::FILE* out = platform::OpenStream(file, "wt");
  ASSERT_NE(out, nullptr);
  std::fputs("text", out);
  std::fclose(out);
  EXPECT_EQ(testsupport::ReadFile(file), "text");
  EXPECT_EQ(platform::OpenStream(dir.file("missing/x"), "rb"), nullptr);
  // An empty mode string gives nullptr instead of a stream.
  EXPECT_EQ(platform::OpenStream(file, ""), nullptr);
}

TEST(FileSystemTest, HomeFolderPrefersHomeVariable) {
  {
    ScopedEnv home("HOME", "/home/some user/");
    // The trailing slash of HOME is dropped from the result.
    EXPECT_EQ(platform::HomeFolder(), "/home/some user");
  }
  ScopedEnv home("HOME", "");
  EXPECT_FALSE(platform::HomeFolder().empty());  // from the password database
}

// A folder that already ends in '/' or '\\' gets no extra separator, and an empty folder gives the
// bare file name.
TEST(FileSystemTest, JoinPathAddsOneSeparatorOnlyWhenMissing) {
  const struct {
    const char* folder;
    const char* expected;
  } cases[] = {
      {"/v", "/v/f.json"},   {"/v/", "/v/f.json"}, {"C:\\v\\", "C:\\v\\f.json"},
      {"rel", "rel/f.json"}, {"", "f.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::JoinPath(c.folder, "f.json"), c.expected) << c.folder;
  }
}
