/*
 * Checks the path and text helpers: splitting a path at either separator, replacing an extension,
 * removing characters, splitting lines, whether a file can be read, and the disk space reported
 * once a reserve is kept back.
 */
#include "engine/core/PathHelpers.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using namespace CVPI;

// The split uses the last backslash when there is one, otherwise the last slash. With no
// separator, the directory is the whole path, and the extension runs from the last dot wherever it
// falls.
TEST(PathHelpersTest, SplitsPathsAtEitherSeparator) {
  const struct {
    const char* path;
    const char* fileName;
    const char* directory;
    const char* extension;
  } cases[] = {
      {"a/b\\c.txt", "c.txt", "a/b\\", ".txt"},
      {"a\\b/c.txt", "b/c.txt", "a\\", ".txt"},  // a backslash wins over a later slash
      {"a/b.txt", "b.txt", "a/", ".txt"},
      {"c.txt", "c.txt", "c.txt", ".txt"},
      {"C:\\x\\y.json", "y.json", "C:\\x\\", ".json"},
      {"/home/u/photo.tar.gz", "photo.tar.gz", "/home/u/", ".gz"},
      {"/d.e/file", "file", "/d.e/", ".e/file"},  // the search does not stop at separators
      {"/ün ï/Ω.jpg", "Ω.jpg", "/ün ï/", ".jpg"},
      {"noext", "noext", "noext", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.fileName) << c.path;
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
  }
}

// The text from the last dot is replaced, or the new extension is appended when there is no dot.
// RemoveChars drops every occurrence of each character in the set.
TEST(PathHelpersTest, ReplaceExtensionAndText) {
  EXPECT_EQ(ReplaceExtension(".json", "C:\\a\\b.jpg"), "C:\\a\\b.json");
  EXPECT_EQ(ReplaceExtension(".json", "/a/b"), "/a/b.json");
  EXPECT_EQ(ReplaceExtension(".icc", "/a/b.tar.gz"), "/a/b.tar.icc");
  EXPECT_EQ(RemoveChars(".bmp,.dib", "."), "bmp,dib");
  EXPECT_EQ(RemoveChars("a-b-c", "-b"), "ac");

  // SplitLines appends to what the vector already holds, skips empty lines, and returns true even
  // for empty text.
  std::vector<std::string> lines{"kept"};
  EXPECT_TRUE(SplitLines("bmp,dib\n\njpg\n", lines));
  EXPECT_TRUE(SplitLines("", lines));
  EXPECT_TRUE(SplitLines("last", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"kept", "bmp,dib", "jpg", "last"}));
}

TEST(PathHelpersTest, FileExistsMeansReadable) {
  testsupport::TempDir dir;
  const std::string file = dir.file("with space ü.json");
  EXPECT_FALSE(FileExists(file));
  testsupport::WriteFile(file, "");
  EXPECT_TRUE(FileExists(file));
  // A directory does not count as an existing file.
  EXPECT_FALSE(FileExists(dir.path()));
}

// Below 1 GiB the free space is reported as it is; from 1 GiB up, 1 GiB is kept back, so 5 GiB
// reads as 4 GiB and exactly 1 GiB reads as 0.
TEST(PathHelpersTest, DiskReserveOfOneGiB) {
  constexpr uint64_t GiB = 1ULL << 30;
  const std::pair<uint64_t, uint64_t> cases[] = {
      {5 * GiB, 4 * GiB}, {512ULL << 20, 512ULL << 20}, {GiB - 1, GiB - 1}, {GiB, 0}, {0, 0}};
  for (const auto& [free, reported] : cases) EXPECT_EQ(ApplyDiskReserve(free), reported) << free;

  testsupport::TempDir dir;
  uint64_t bytes = 0;
  EXPECT_TRUE(GetFreeDiskSpace(dir.path(), bytes));
  EXPECT_FALSE(GetFreeDiskSpace(dir.file("missing"), bytes));
}
