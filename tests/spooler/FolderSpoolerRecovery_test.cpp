// The folder spooler and the atomic file writer after crashes: job numbers,
// finished jobs never replaced, partial files of ended writers swept, names
// that fit the file system.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "platform/files/ProcessMark.h"
#include "platform/spooler/AtomicFile.h"
#include "platform/spooler/FileNameEncoding.h"
#include "platform/spooler/FolderSpooler.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Returns file names only, sorted so comparisons with literal lists do not depend on directory
// order; the error_code form gives an empty list for a missing folder instead of throwing, and
// names starting with a dot are included.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
// 11110xxx four; any other lead, a truncated sequence or a continuation byte not of the form
// 10xxxxxx fails. For é, C3 >> 5 is 6, so two bytes, and A9 & C0 is 0x80.
bool IsValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Zero or a negative count gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A folder spooler with one queue "Studio" printing to <dir>/out.
struct Spool {
  // Declared first, so the folder exists before the constructor body writes to it and is removed
  // only after the spooler is gone.
  testsupport::TempDir dir;
  std::unique_ptr<platform::FolderSpooler> spooler;
  std::string out;
  Spool() {
    testsupport::WriteFile(dir.file("queues.json"),
                           R"({"queues": [{"name": "Studio", "output": "out"}]})");
    // The spooler is given the folder holding queues.json; the queue's output "out" is created
    // there right after, before any job runs.
    spooler = std::make_unique<platform::FolderSpooler>(dir.path());
    out = dir.path() + "/out";
    fs::create_directories(out);
  }
  // A finished job; its number, or -1.
  int Print(const std::string& document, const std::string& bytes = "RaS2") {
    platform::SpoolJobOptions options;
    options.documentName = document;
    auto job = spooler->StartJob("Studio", options);
    if (!job || !job->Write(bytes.data(), bytes.size()) || !job->Finish()) return -1;
    return job->JobId();
  }
};

}  // namespace

// The checks below read the fitted name as a kept head, then 17 bytes starting with '~', then the
// unchanged tail; 245 + 10 bytes is exactly 255 and kept, 246 + 10 must be cut, and a 250-byte
// tail plus 17 exceeds 255, so nothing fits.
TEST(FileNameFitting, LongNamesAreCutAtCharactersAndHashed) {
  struct Case {
    std::string stem, tail;
    std::size_t max;
    std::string expected;  // empty: compare the shape only
  };
  const std::string e = "\xC3\xA9";  // é
  const Case cases[] = {
      {"PRN_Studio", "_IK_3.json", 255, "PRN_Studio_IK_3.json"},  // fits: unchanged
      {std::string(245, 'a'), "_IK_3.json", 255,
       std::string(245, 'a') + "_IK_3.json"},  // exactly 255
      {std::string(246, 'a'), "_IK_3.json", 255, ""},
      {Repeat(e, 200), ".json", 255, ""},
      {Repeat("%25", 100), "-", 249, ""},
      {"xxxxxxxxxx", std::string(250, 't'), 255, ""},
  };
  for (const Case& c : cases) {
    const std::string fitted = platform::FitFileName(c.stem, c.tail, c.max);
    if (!c.expected.empty()) {
      EXPECT_EQ(fitted, c.expected);
      continue;
    }
    // When even an empty head leaves the tail plus the 17-byte part over the limit, an empty
    // result is required.
    if (c.tail.size() + 17 > c.max) {
      EXPECT_EQ(fitted, "") << "cannot be made";
      continue;
    }
    EXPECT_LE(fitted.size(), c.max) << c.stem;
    // A cut loses at most two bytes: less than one é (two bytes) or one %XX escape (three bytes).
    EXPECT_GE(fitted.size(), c.max - 2) << "cut no more than a character or an escape";
    EXPECT_TRUE(IsValidUtf8(fitted)) << fitted;
    EXPECT_EQ(fitted.substr(fitted.size() - c.tail.size()), c.tail);
    const std::string head = fitted.substr(0, fitted.size() - c.tail.size() - 17);
    EXPECT_EQ(c.stem.rfind(head, 0), 0u) << "the beginning of the name is kept";
    // Stems of escapes must keep a head whose length is a multiple of three; any length is allowed
    // otherwise.
    EXPECT_EQ(head.size() % (c.stem[0] == '%' ? 3 : 1), 0u) << "no escape cut in two: " << head;
    EXPECT_EQ(fitted[head.size()], '~');
  }
  // Long names that share their beginning stay apart, and a name always
  // gives the same file.
  const std::string a = std::string(300, 'q') + "a";
  const std::string b = std::string(300, 'q') + "b";
  // Both names keep the same 'q' head, so only the hashed part can tell them apart; the
  // two-argument call uses the default limit.
  EXPECT_NE(platform::FitFileName(a, ".json"), platform::FitFileName(b, ".json"));
  EXPECT_EQ(platform::FitFileName(a, ".json"), platform::FitFileName(a, ".json"));
}

TEST(FolderSpoolerRecovery, AnUnreadableCounterNeverReusesANumber) {
  // What an engine killed while writing the counter left (older engines
  // emptied it before writing), and a counter that is gone.
  const std::optional<std::string> counters[] = {"",        "\n",   std::string("12\0\0", 4),
                                                 "garbage", "7x\n", std::nullopt};
  for (const std::optional<std::string>& counter : counters) {
    // A fresh spool folder for each counter, so one case's files never affect the next.
    Spool s;
    testsupport::WriteFile(s.out + "/1-page.jpg.pwg", "first");
    testsupport::WriteFile(s.out + "/2-page.jpg.pwg", "second");
    if (counter) testsupport::WriteFile(s.dir.file(".job-number"), *counter);
    const std::string label = counter.value_or("(none)");
    // Outputs 1 and 2 already exist, so 3 is required whatever the counter held, and the counter
    // is rewritten as "3\n".
    EXPECT_EQ(s.Print("page.jpg"), 3) << label;
    EXPECT_EQ(testsupport::ReadFile(s.out + "/1-page.jpg.pwg"), "first") << label;
    EXPECT_EQ(testsupport::ReadFile(s.out + "/2-page.jpg.pwg"), "second") << label;
    EXPECT_EQ(testsupport::ReadFile(s.dir.file(".job-number")), "3\n") << label;
  }
}

TEST(FolderSpoolerRecovery, AFinishedJobNeverReplacesAnOutput) {
  Spool s;
  // The counter lags behind the outputs (restored from a backup, or the
  // outputs came from another spool folder).
  testsupport::WriteFile(s.dir.file(".job-number"), "1\n");
  testsupport::WriteFile(s.out + "/2-page.jpg.pwg", "older 2");
  testsupport::WriteFile(s.out + "/3-page.jpg.pwg", "older 3");
  // The counter says 1, but 2 and 3 are taken on disk, so the job gets 4 and the older outputs
  // keep their contents.
  EXPECT_EQ(s.Print("page.jpg", "newer"), 4);
  EXPECT_EQ(testsupport::ReadFile(s.out + "/2-page.jpg.pwg"), "older 2");
  EXPECT_EQ(testsupport::ReadFile(s.out + "/3-page.jpg.pwg"), "older 3");
  EXPECT_EQ(testsupport::ReadFile(s.out + "/4-page.jpg.pwg"), "newer");
  // The counter moved past the number used.
  EXPECT_EQ(s.Print("page.jpg"), 5);
  // Nothing else is left: no partial job, no temporary counter.
  EXPECT_EQ(FilesIn(s.out), (std::vector<std::string>{"2-page.jpg.pwg", "3-page.jpg.pwg",
                                                      "4-page.jpg.pwg", "5-page.jpg.pwg"}));
  // The spool folder holds only the counter, its lock file, the output folder and the queue list.
  EXPECT_EQ(FilesIn(s.dir.path()),
            (std::vector<std::string>{".job-number", ".job-number.lock", "out", "queues.json"}));
}

TEST(FolderSpoolerRecovery, PartialJobsOfEndedEnginesAreSwept) {
  Spool s;
  const platform::ProcessMark ended = testsupport::EndedProcessMark();
  // A partial job named with the mark of a process that has ended, as a killed engine would leave
  // it.
  const std::string killed = s.out + "/.job-" + platform::FormatMark(ended) + "-Ab3xY9";
  testsupport::WriteFile(killed, std::string(1000, 'p'));
  platform::SpoolJobOptions options;
  options.documentName = "a.jpg";
  // Started but not finished, so its partial file belongs to a live process and must survive the
  // sweep.
  auto running = s.spooler->StartJob("Studio", options);  // this process: alive
  ASSERT_TRUE(running);
  // The running job already holds number 1, so this one gets 2.
  EXPECT_EQ(s.Print("b.jpg"), 2);
  EXPECT_FALSE(fs::exists(killed));
  std::vector<std::string> names = FilesIn(s.out);
  ASSERT_EQ(names.size(), 2u);
  // '.' sorts before digits, so the live partial file comes first in the sorted list.
  EXPECT_EQ(names[0].rfind(".job-" + platform::FormatMark(*platform::OwnProcessMark()) + "-", 0),
            0u)
      << names[0];
  EXPECT_EQ(names[1], "2-b.jpg.pwg");
  ASSERT_TRUE(running->Finish());
  // Finishing renames the live partial into output 1, the number reserved when the job started.
  EXPECT_EQ(FilesIn(s.out), (std::vector<std::string>{"1-a.jpg.pwg", "2-b.jpg.pwg"}));
}

TEST(FolderSpoolerRecovery, OutputNamesFitAndEndAtACharacter) {
  const std::string e = "\xC3\xA9";
  // Names full of '%', two-byte and three-byte characters, an over-long ASCII stem and a name with
  // slashes must each give one output name of at most 255 bytes that is valid UTF-8 and ends in
  // ".pwg".
  const std::string documents[] = {Repeat("%", 90), Repeat(e, 60), Repeat(e, 200),
                                   std::string(300, 'n') + ".jpg",
                                   "/folder/" + Repeat("\xE6\x97\xA5", 100)};
  Spool s;
  for (const std::string& document : documents) {
    const int number = s.Print(document);
    ASSERT_GT(number, 0) << document;
    const std::string prefix = std::to_string(number) + "-";
    std::string name;
    for (const std::string& n : FilesIn(s.out))
      if (n.rfind(prefix, 0) == 0) name = n;
    ASSERT_FALSE(name.empty()) << document;
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(IsValidUtf8(name)) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".pwg");
  }
  // One output per document: none replaced or lost.
  EXPECT_EQ(FilesIn(s.out).size(), std::size(documents));
}

TEST(AtomicFile, KeepsTheModeOfAReplacedFileAndSweepsEndedWriters) {
  testsupport::TempDir dir;
  const std::string page = dir.file("page.json");
  testsupport::WriteFile(page, "{}");
  // An explicit mode, so the later check shows the replace kept it rather than using a default.
  ASSERT_EQ(chmod(page.c_str(), 0664), 0);
  const platform::ProcessMark ended = testsupport::EndedProcessMark();
  const std::string killed = dir.file(".tmp-" + platform::FormatMark(ended) + "-Ab3xY9");
  const std::string live = platform::CreateMarkedFile(dir.path(), ".tmp-");
  testsupport::WriteFile(killed, "torn");

  ASSERT_TRUE(platform::ReplaceFileKeepingMode(page, "{\"a\":1}"));
  EXPECT_EQ(testsupport::ReadFile(page), "{\"a\":1}");
  struct stat st {};
  ASSERT_EQ(stat(page.c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and keeps permissions and special bits.
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(live));
  // Replacing a file that does not exist fails and, by the final count, leaves no temporary file
  // behind.
  EXPECT_FALSE(platform::ReplaceFileKeepingMode(dir.file("missing.json"), "{}"));
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u) << "the page and the live writer's file";
}
