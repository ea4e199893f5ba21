/*
 * Exercises three platform helpers: the free-space query for a volume, the message sink that
 * writes severity-prefixed text to standard error unless a handler is installed, and the list of
 * image-loader suffix groups. The message test points file descriptor 2 at a file for two calls
 * and then restores it. It then swaps in a capturing handler and puts the previous handler back.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/codec/CodecSuffixes.h"
#include "platform/disk/DiskSpace.h"
#include "platform/message/MessageSink.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;

TEST(DiskSpaceTest, ReportsVolumeOfExistingFolder) {
  TempDir dir;
  uint64_t bytes = 0;
  EXPECT_TRUE(platform::AvailableDiskBytes(dir.path(), bytes));
  EXPECT_GT(bytes, 0u);
  // A missing path and an empty path both make AvailableDiskBytes return false; the value left in
  // bytes is not checked after a failure.
  EXPECT_FALSE(platform::AvailableDiskBytes(dir.file("missing"), bytes));
  EXPECT_FALSE(platform::AvailableDiskBytes("", bytes));
}

TEST(MessageSinkTest, WritesToStandardErrorUnlessAHandlerIsInstalled) {
  TempDir dir;
  const std::string capture = dir.file("stderr");
  {
    // Route fd 2 into a file for the duration of the call.
    const int saved = dup(STDERR_FILENO);
    const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
    platform::ShowMessage(platform::MessageSeverity::kError, "Line one\n\nLine two");
    platform::ShowMessage(platform::MessageSeverity::kWarning, "Careful");
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  // The message text is written unchanged, blank line included, with one prefix per message and a
  // newline added after each.
  EXPECT_EQ(testsupport::ReadFile(capture),
            "Quillot error: Line one\n\nLine two\nQuillot warning: Careful\n");

  std::vector<std::pair<platform::MessageSeverity, std::string>> seen;
  auto previous = platform::SetMessageHandler(
      [&seen](platform::MessageSeverity s, const std::string& t) { seen.emplace_back(s, t); });
  platform::ShowMessage(platform::MessageSeverity::kWarning, "captured");
  // SetMessageHandler returns the handler it replaces; reinstalling it keeps later tests writing
  // to standard error.
  platform::SetMessageHandler(std::move(previous));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, platform::MessageSeverity::kWarning);
  EXPECT_EQ(seen[0].second, "captured");
}

TEST(CodecSuffixesTest, ListsLoaderSuffixesWithoutDots) {
  std::vector<std::vector<std::string>> groups;
  ASSERT_TRUE(platform::LoaderSuffixGroups(groups));
  ASSERT_FALSE(groups.empty());
  bool jpeg = false;
  bool png = false;
  for (const auto& g : groups) {
    ASSERT_FALSE(g.empty());
    for (const auto& s : g) EXPECT_EQ(s.find('.'), std::string::npos) << s;
    const bool hasJpg = std::find(g.begin(), g.end(), "jpg") != g.end();
    // jpeg becomes true only when a single group holds both "jpg" and "jpeg", not when they sit in
    // separate groups.
    jpeg = jpeg || (hasJpg && std::find(g.begin(), g.end(), "jpeg") != g.end());
    png = png || std::find(g.begin(), g.end(), "png") != g.end();
  }
  EXPECT_TRUE(jpeg);
  EXPECT_TRUE(png);
}
