// What killed processes leave behind, and bounded reading of outside files.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files/DiskFull.h"
#include "platform/files/FileSystem.h"
#include "platform/files/ProcessMark.h"
#include "platform/files/TempFiles.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::ProcessMark;
using testsupport::TempDir;

namespace {

// Returns this process's mark. If none can be had, the current test is marked failed without
// stopping, and a default ProcessMark is returned so callers can still run.
ProcessMark Own() {
  const std::optional<ProcessMark> own = platform::OwnProcessMark();
  EXPECT_TRUE(own.has_value());
  return own.value_or(ProcessMark{});
}

// Builds a name in the marked format: prefix, formatted mark, then a six-character tail, which
// ParseMarkedName requires (five characters are rejected).
std::string Named(const std::string& prefix, const ProcessMark& mark) {
  return prefix + platform::FormatMark(mark) + "-Ab3xY9";
}

}  // namespace

TEST(ProcessMark, TellsLiveWritersFromEndedAndReusedOnes) {
  const ProcessMark own = Own();
  EXPECT_EQ(own.pid, getpid());
  EXPECT_TRUE(platform::MarkIsAlive(own));
  // EndedProcessMark gives the mark of a process that has already exited, so it cannot be alive.
  EXPECT_FALSE(platform::MarkIsAlive(testsupport::EndedProcessMark()));
  // Our pid with another start time: a process that had our pid before.
  EXPECT_FALSE(platform::MarkIsAlive(ProcessMark{own.pid, own.startTicks + 1}));
  EXPECT_FALSE(platform::ProcessMarkOf(testsupport::EndedProcessMark().pid).has_value());
}

TEST(ProcessMark, ParsesOnlyNamesItMade) {
  struct Case {
    const char* name;
    bool parsed;
    int64_t pid;
    uint64_t start;
  };
  // An accepted name is the prefix, an unsigned decimal pid, '-', unsigned decimal start ticks,
  // '-', and exactly six characters. For example, ".tmp-123-456789-AbCdEf" gives pid 123 and
  // startTicks 456789.
  const Case cases[] = {
      {".tmp-123-456789-AbCdEf", true, 123, 456789},
      {".tmp-1-0-XXXXXX", true, 1, 0},
      {".tmp-123-AbCdEf", false, 0, 0},       // no start time
      {".tmp-12a-456-AbCdEf", false, 0, 0},   // not a number
      {".tmp--456-AbCdEf", false, 0, 0},      // no pid
      {".tmp-123-456-AbCdE", false, 0, 0},    // five unique characters
      {".tmp-123-+456-AbCdEf", false, 0, 0},  // signed
      {".tmp-AbCdEf", false, 0, 0},           // an older engine's name
      {".job-123-456-AbCdEf", false, 0, 0},   // another prefix
      {".tmp-", false, 0, 0},
  };
  for (const Case& c : cases) {
    // The prefix is passed in, so the ".job-" name fails against ".tmp-" even though its shape is
    // valid.
    const auto mark = platform::ParseMarkedName(c.name, ".tmp-");
    ASSERT_EQ(mark.has_value(), c.parsed) << c.name;
    if (mark) {
      EXPECT_EQ(mark->pid, c.pid) << c.name;
      EXPECT_EQ(mark->startTicks, c.start) << c.name;
    }
  }
  // A name made here parses back to this process.
  TempDir dir;
  const std::string made = platform::CreateMarkedFile(dir.path(), ".tmp-");
  ASSERT_FALSE(made.empty());
  const auto mark = platform::ParseMarkedName(fs::path(made).filename().string(), ".tmp-");
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(mark->pid, Own().pid);
  EXPECT_EQ(mark->startTicks, Own().startTicks);
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  // Marked files are created with mode 0600, readable and writable only by their owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProcessMark, SweepsOnlyWhatEndedWritersLeft) {
  TempDir dir;
  const ProcessMark ended = testsupport::EndedProcessMark();
  const std::string mine = platform::CreateMarkedFile(dir.path(), ".tmp-");
  const std::string abandoned = dir.file(Named(".tmp-", ended));
  const std::string otherPrefix = dir.file(Named(".job-", ended));
  const std::string oldStyle = dir.file(".tmp-Ab3xY9");
  // This directory carries an ended writer's mark, yet the file sweep must leave it in place.
  const std::string folder = dir.file(".tmp-" + platform::FormatMark(ended) + "-Dir123");
  for (const std::string& f : {abandoned, otherPrefix, oldStyle}) testsupport::WriteFile(f, "x");
  ASSERT_TRUE(fs::create_directory(folder));
  // Only abandoned is removed: mine belongs to this living process, otherPrefix has the wrong
  // prefix, oldStyle does not parse, and folder is not a file. That gives a count of 1.
  EXPECT_EQ(platform::SweepAbandonedFiles(dir.path(), ".tmp-"), 1);
  EXPECT_FALSE(fs::exists(abandoned));
  for (const std::string& kept : {mine, otherPrefix, oldStyle, folder})
    EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST(ProcessMark, SweepsFoldersOfEndedEnginesWithTheirContent) {
  TempDir dir;
  const ProcessMark ended = testsupport::EndedProcessMark();
  const std::string prefix = platform::kOwnTempFolderPrefix;
  // A killed engine's folder with strips in it.
  const std::string gone = dir.file(Named(prefix, ended));
  fs::create_directories(gone + "/sub");
  testsupport::WriteFile(gone + "/qltAAAAAA", std::string(4096, 'p'));
  testsupport::WriteFile(gone + "/sub/x", "y");
  // A live engine's folder, and a link named like a dead one: neither goes,
  // and nothing is removed through the link.
  const std::string live = platform::MakeMarkedFolder(dir.path(), prefix);
  ASSERT_FALSE(live.empty());
  testsupport::WriteFile(live + "/strip", "s");
  const std::string target = dir.file("target");
  fs::create_directory(target);
  testsupport::WriteFile(target + "/keep", "k");
  // A directory symlink named like an ended engine's folder, pointing at target.
  fs::create_directory_symlink(target, dir.file(prefix + platform::FormatMark(ended) + "-LinkXX"));

  // The count is 1 because only gone is removed, together with its content. live survives because
  // its mark names this running process. The link's target keeps its file, so nothing is removed
  // through the link.
  EXPECT_EQ(platform::SweepAbandonedFolders(dir.path(), prefix), 1);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(live + "/strip"));
  EXPECT_TRUE(fs::exists(target + "/keep"));
  struct stat st {};
  ASSERT_EQ(stat(live.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "an engine's folder is its own";

  // The same through the system temporary folder.
  testsupport::ScopedEnv tmp("TMPDIR", dir.path());
  fs::create_directories(gone);
  EXPECT_EQ(platform::SweepAbandonedTempFolders(), 1);
  EXPECT_FALSE(fs::exists(gone));
}

TEST(BoundedRead, ReadsOnlyRegularFilesWithinTheBound) {
  TempDir dir;
  testsupport::WriteFile(dir.file("small.json"), "{\"a\":1}");
  testsupport::WriteFile(dir.file("large.json"), std::string(1000, ' '));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    platform::ReadStatus status;
  };
  const Case cases[] = {
      {dir.file("small.json"), platform::ReadStatus::kOk},
      {dir.file("large.json"), platform::ReadStatus::kTooLarge},
      {"/dev/zero", platform::ReadStatus::kNotRegular},       // never ends
      {dir.file("fifo"), platform::ReadStatus::kNotRegular},  // no writer: would wait for ever
      {dir.path(), platform::ReadStatus::kNotRegular},
      {dir.file("missing"), platform::ReadStatus::kCannotOpen},
      {"", platform::ReadStatus::kCannotOpen},
  };
  for (const Case& c : cases) {
    std::string bytes = "stale";
    // Limit 999 against large.json's 1000 bytes gives kTooLarge, and the small file fits. On any
    // status other than kOk, the output string goes from "stale" to empty.
    EXPECT_EQ(platform::ReadRegularFile(c.path, 999, bytes), c.status) << c.path;
    EXPECT_EQ(bytes, c.status == platform::ReadStatus::kOk ? "{\"a\":1}" : "") << c.path;
  }
  // Exactly at the bound is still read.
  std::string bytes;
  // With a limit equal to the 1000-byte size, the read succeeds, so the limit is inclusive.
  EXPECT_EQ(platform::ReadRegularFile(dir.file("large.json"), 1000, bytes),
            platform::ReadStatus::kOk);
  EXPECT_EQ(bytes.size(), 1000u);
}

TEST(BoundedRead, StopsWhenCancelled) {
  TempDir dir;
  // 3u << 20 is 3 MiB, under the 8 MiB limit, so only the cancel callback can stop the read.
  testsupport::WriteFile(dir.file("big"), std::string(3u << 20, 'x'));
  int asked = 0;
  std::string bytes;
  // The callback returns true on its second call. The result shows the read ends with kCancelled
  // and leaves bytes empty.
  EXPECT_EQ(platform::ReadRegularFile(dir.file("big"), 8u << 20, bytes,
                                      [&asked] { return ++asked == 2; }),
            platform::ReadStatus::kCancelled);
  EXPECT_EQ(asked, 2) << "asked between chunks";
  EXPECT_TRUE(bytes.empty());
}

TEST(DiskFull, FailedWritesOfAFullVolumeAreCounted) {
  const uint64_t before = platform::DiskFullCount();
  // /dev/full refuses writes as a full device, and OverwriteFile counts that failure.
  EXPECT_FALSE(platform::OverwriteFile("/dev/full", "abc", 3));
  EXPECT_EQ(platform::DiskFullCount(), before + 1);
  TempDir dir;
  testsupport::WriteFile(dir.file("f"), "old content");
  EXPECT_FALSE(platform::OverwriteFile(dir.file("missing"), "abc", 3));
  ASSERT_TRUE(platform::OverwriteFile(dir.file("f"), "new", 3));
  EXPECT_EQ(testsupport::ReadFile(dir.file("f")), "new");
  EXPECT_EQ(platform::DiskFullCount(), before + 1) << "other failures are not a full disk";
}
