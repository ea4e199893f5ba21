/*
 * Tests the spooler layer: how queue names are encoded into file names, how the queues JSON is
 * read into SpoolQueue records, how the folder spooler writes finished jobs as files, how the
 * backend is chosen from environment variables, and how the driver module path is built and
 * limited in length. A CUPS backend is also run against a private scheduler. Folder tests build
 * their state in a temporary directory and check the files left behind. Variables are set through
 * scoped guards, so each block restores the previous value when it ends. The CUPS test is skipped
 * when no private scheduler can start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/spooler/CupsSpooler.h"
#include "platform/spooler/DriverDirectory.h"
#include "platform/spooler/FileNameEncoding.h"
#include "platform/spooler/FolderSpooler.h"
#include "tests/spooler/PrivateCups.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::SpoolQueue;

namespace {

// Returns the plain entry names sorted, so the checks don't depend on directory order. A missing
// folder gives an empty list, because the error_code overload reports the failure instead of
// throwing.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Slashes, backslashes, control characters and '%' become %XX, and so does a leading '.', so a
// name can be neither hidden nor a parent reference. Spaces, parentheses, inner dots and non-ASCII
// letters pass unchanged. For example, "../etc" becomes "%2E.%2Fetc": only the first dot is
// encoded, while the slash always is.
TEST(FileNameEncoding, EncodesOnlyWhatCouldLeaveTheFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"Studio A4", "Studio A4"},
      {"Pellion PX-820 (Büro)", "Pellion PX-820 (Büro)"},
      {"../etc", "%2E.%2Fetc"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {".hidden", "%2Ehidden"},
      {"mid.dle", "mid.dle"},
      {std::string("tab\there\n", 9), "tab%09here%0A"},
      {"50%", "50%25"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::EncodeFileNamePart(in), out) << in;
}

// The list holds a full entry, a minimal one, one without a name, one with an empty name, a bare
// number, an entry whose "default" is a string, and a name with a slash. Only the four named
// objects survive, in file order.
TEST(QueuesJson, ReadsTheSchemaTolerantly) {
  const std::string text = R"({"version": 3, "queues": [
    {"name": "Studio A4", "driver": "Pellion PX-820 Series", "port": "usb://x", "default": true,
     "data": {"CustomCFGTimeStamp": 1765790000}, "output": "out/studio-a4", "colour": "red"},
    {"name": "Plain"},
    {"driver": "nameless"}, {"name": ""}, 7,
    {"name": "Abs", "output": "/var/spool/abs", "default": "yes"},
    {"name": "a/b"}]})";
  std::vector<SpoolQueue> q;
  // "/sp" is the base folder that relative output paths are joined to.
  ASSERT_TRUE(platform::ParseQueuesJson(text, "/sp", q));
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].name, "Studio A4");
  EXPECT_EQ(q[0].printerName, "Studio A4");
  EXPECT_EQ(q[0].driverName, "Pellion PX-820 Series");
  EXPECT_EQ(q[0].port, "usb://x");
  EXPECT_TRUE(q[0].isDefault);
  EXPECT_EQ(q[0].data.at("CustomCFGTimeStamp"), 1765790000);
  EXPECT_EQ(q[0].outputFolder, "/sp/out/studio-a4");
  EXPECT_EQ(q[1].driverName, "Plain");  // no driver: the name is the driver name
  // With no port given, the port reads "folder".
  EXPECT_EQ(q[1].port, "folder");
  EXPECT_FALSE(q[1].isDefault);
  EXPECT_TRUE(q[1].data.empty());
  // With no output given, the folder is the base, then "/out/", then the queue name.
  EXPECT_EQ(q[1].outputFolder, "/sp/out/Plain");
  EXPECT_EQ(q[2].outputFolder, "/var/spool/abs");
  EXPECT_FALSE(q[2].isDefault);  // not a boolean
  // The name "a/b" is encoded as in the FileNameEncoding test before it becomes a folder name, so
  // it cannot create a subfolder.
  EXPECT_EQ(q[3].outputFolder, "/sp/out/a%2Fb");

  // Each of these is refused: empty text, an unfinished object, a top-level array, a queues member
  // that isn't a list, a misspelled key, and null.
  for (const char* bad : {"", "{", "[]", "{\"queues\": {}}", "{\"queue\": []}", "null"})
    EXPECT_FALSE(platform::ParseQueuesJson(bad, "/sp", q)) << bad;
}

TEST(FolderSpooler, EnumeratesFindsAndNamesTheDefault) {
  testsupport::TempDir dir;
  platform::FolderSpooler spooler(dir.path());
  std::vector<SpoolQueue> q;
  // Without queues.json there is nothing to enumerate, so the call fails.
  EXPECT_FALSE(spooler.EnumerateQueues(q)) << "no queues.json";
  testsupport::WriteFile(dir.file("queues.json"),
                         R"({"queues": [{"name": "B"}, {"name": "A", "default": true}]})");
  ASSERT_TRUE(spooler.EnumerateQueues(q));
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].name, "B");  // file order, not sorted
  EXPECT_EQ(spooler.DefaultQueueName().value_or(""), "A");
  EXPECT_TRUE(spooler.FindQueue("A").has_value());
  EXPECT_FALSE(spooler.FindQueue("C").has_value());
  // After the file is truncated, both enumeration and the default lookup fail, so the earlier good
  // list is not kept.
  testsupport::WriteFile(dir.file("queues.json"), "{\"queues\": [");
  EXPECT_FALSE(spooler.EnumerateQueues(q));
  EXPECT_FALSE(spooler.DefaultQueueName().has_value());
}

// Jobs are written to a hidden temporary file in the queue's output folder and take their final
// name only on Finish.
TEST(FolderSpooler, AJobAppearsOnlyWhenFinished) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("queues.json"), R"({"queues": [{"name": "Studio"}]})");
  platform::FolderSpooler spooler(dir.path());
  const std::string out = dir.path() + "/out/Studio";
  platform::SpoolJobOptions options;
  // The parent-directory part is dropped: only "page.jpg" reaches the file name, as the check
  // below shows.
  options.documentName = "../holiday/page.jpg";

  std::unique_ptr<platform::SpoolJob> job = spooler.StartJob("Studio", options);
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->Write("RaS2", 4));
  ASSERT_TRUE(job->Write("data", 4));
  // Half written: only the hidden temporary file exists.
  for (const std::string& name : FilesIn(out)) EXPECT_EQ(name[0], '.') << name;
  ASSERT_TRUE(job->Finish());
  const int first = job->JobId();
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{std::to_string(first) + "-page.jpg.pwg"});
  EXPECT_EQ(testsupport::ReadFile(out + "/" + FilesIn(out)[0]), "RaS2data");
  // Once a job has finished, further writes fail.
  EXPECT_FALSE(job->Write("x", 1));

  // Cancelled and abandoned jobs leave nothing; numbers keep increasing.
  {
    auto cancelled = spooler.StartJob("Studio", options);
    ASSERT_TRUE(cancelled);
    cancelled->Write("x", 1);
    cancelled->Cancel();
    // Finishing a cancelled job reports failure, and no file is left behind.
    EXPECT_FALSE(cancelled->Finish());
    auto abandoned = spooler.StartJob("Studio", options);
    ASSERT_TRUE(abandoned);
    EXPECT_GT(abandoned->JobId(), cancelled->JobId());
    EXPECT_GT(cancelled->JobId(), first);
    // The abandoned job is destroyed at the end of this block without Finish; the count of one
    // file below shows that its temporary file is removed too.
    abandoned->Write("y", 1);
  }
  EXPECT_EQ(FilesIn(out).size(), 1u);
  // An unknown queue gives a null job.
  EXPECT_FALSE(spooler.StartJob("Nobody", options));
}

// "folder:<path>" selects a folder spooler on that path, "cups" selects the CUPS backend, and an
// empty value falls back to probing.
TEST(SpoolerSelection, FollowsQuillotSpooler) {
  testsupport::TempDir dir;
  {
    testsupport::ScopedEnv env("QUILLOT_SPOOLER", "folder:" + dir.path());
    auto s = platform::OpenSpooler();
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->Kind(), "folder");
    // Backend() returns the base interface; the cast is valid only because Kind() just reported
    // "folder".
    EXPECT_EQ(static_cast<platform::FolderSpooler&>(s->Backend()).Folder(), dir.path());
  }
  {
    testsupport::ScopedEnv env("QUILLOT_SPOOLER", "cups");
    EXPECT_STREQ(platform::OpenSpooler()->Kind(), "cups");
  }
  {
    // No scheduler at the named socket: the folder spooler in the data folder.
    testsupport::ScopedEnv env("QUILLOT_SPOOLER", "");
    // The socket named here does not exist, so no scheduler answers and the fallback is taken.
    testsupport::ScopedEnv server("CUPS_SERVER", dir.path() + "/none.sock");
    testsupport::ScopedEnv data("XDG_DATA_HOME", dir.path());
    auto s = platform::OpenSpooler();
    EXPECT_STREQ(s->Kind(), "folder");
    EXPECT_EQ(static_cast<platform::FolderSpooler&>(s->Backend()).Folder(),
              dir.path() + "/quillot/spooler");
  }
}

// The driver variable takes precedence, and a trailing slash is not doubled: "/opt/drv/" gives
// "/opt/drv/3/libcvset64.so".
TEST(DriverDirectory, EnvironmentThenDataFolder) {
  {
    testsupport::ScopedEnv a("QUILLOT_DRIVER_DIR", "/opt/drv/");
    EXPECT_EQ(platform::DriverModulePath(), "/opt/drv/3/libcvset64.so");
  }
  // This guard lives to the end of the test, so the blocks after it see an empty driver variable,
  // which counts as unset.
  testsupport::ScopedEnv a("QUILLOT_DRIVER_DIR", "");
  {
    testsupport::ScopedEnv b("QUILLOT_DATA_DIR", "/opt/data");
    // The data folder plus "/drivers".
    EXPECT_EQ(platform::DriverDirectory(), "/opt/data/drivers");
  }
  {
    // Nothing set: a build tree finds the module it built.
    testsupport::ScopedEnv b("QUILLOT_DATA_DIR", "");
    EXPECT_EQ(platform::DriverDirectory(), testsupport::BinaryDir() + "/share/quillot/drivers");
  }
  // A folder of 301 characters plus the 16-unit suffix makes 317 units, which is over the 260
  // limit, so an empty path is returned.
  testsupport::ScopedEnv c("QUILLOT_DRIVER_DIR", "/" + std::string(300, 'x'));
  EXPECT_EQ(platform::DriverModulePath(), "") << "a cut path would name another file";
}

// The limit counts the UTF-16 code units of the path the module is given,
// not its UTF-8 bytes: "/" + the folder + "/3/libcvset64.so" (16 units).
TEST(DriverDirectory, ModulePathLimitCountsCharacters) {
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Case {
    std::string folder;
    bool accepted;
  };
  const std::string eAcute = "\u00e9";                        // 2 bytes, 1 unit
  const std::string euro = "\u20ac";                          // 3 bytes, 1 unit
  const std::string clef = "\U0001D11E";                      // 4 bytes, 2 units (surrogate pair)
  // Worked example: 243 copies of é plus "/" plus the 16-unit suffix make exactly 260 units, even
  // though they take 503 bytes.
  for (const Case& c : {Case{repeat(eAcute, 200), true},      // 217 units, 417 bytes
                        Case{repeat(eAcute, 243), true},      // 260 units: the limit
                        Case{repeat(eAcute, 244), false},     // 261 units
                        Case{repeat(euro, 243), true},        // 260 units, 746 bytes
                        Case{repeat(clef, 121) + "x", true},  // 260 units
                        Case{repeat(clef, 122), false}}) {    // 261 units, 139 code points
    const std::string dir = "/" + c.folder;
    testsupport::ScopedEnv env("QUILLOT_DRIVER_DIR", dir);
    // The byte count is printed so a failure shows how far the bytes differ from the units.
    EXPECT_EQ(platform::DriverModulePath(), c.accepted ? dir + "/3/libcvset64.so" : "")
        << c.folder.size() << " bytes";
  }
}

TEST(CupsSpooler, PrivateSchedulerQueuesAndJobs) {
  testcups::PrivateCups cups;
  // The test is skipped, not failed, when the private scheduler cannot be started.
  if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
  testsupport::ScopedEnv server("CUPS_SERVER", cups.Socket());
  const std::string sink = cups.Folder() + "/sink";
  testsupport::WriteFile(sink, "");
  ::chmod(sink.c_str(), 0666);
  ASSERT_TRUE(cups.AddQueue("Studio", "Pellion PX-820 Series", "file://" + sink, true));
  ASSERT_TRUE(cups.AddQueue("Annex", "Pellion LF-4600", "file:///dev/null", false));

  // Waits up to 2000 ms for the scheduler to answer before any query.
  ASSERT_TRUE(platform::CupsSchedulerAnswers(2000));
  platform::CupsSpooler spooler;
  std::vector<SpoolQueue> q;
  ASSERT_TRUE(spooler.EnumerateQueues(q));
  ASSERT_EQ(q.size(), 2u);
  // The scheduler's queue order is not assumed.
  const SpoolQueue& studio = q[0].name == "Studio" ? q[0] : q[1];
  EXPECT_EQ(studio.driverName, "Pellion PX-820 Series");
  EXPECT_EQ(studio.port, "file://" + sink);
  EXPECT_TRUE(studio.isDefault);
  EXPECT_GT(studio.data.count("CustomCFGTimeStamp"), 0u);
  EXPECT_EQ(spooler.DefaultQueueName().value_or(""), "Studio");
  // value_or(SpoolQueue{}) makes a missing queue fail with an empty driver name instead of
  // throwing.
  EXPECT_EQ(spooler.FindQueue("Annex").value_or(SpoolQueue{}).driverName, "Pellion LF-4600");

  platform::SpoolJobOptions options;
  options.documentName = "page";
  // The paper is given in tenths of a millimetre: 2100 x 2970 is 210 x 297 mm.
  options.paperWidthTenthMm = 2100;
  options.paperHeightTenthMm = 2970;
  options.printQuality = "high";
  options.borderless = true;
  auto job = spooler.StartJob("Studio", options);
  ASSERT_TRUE(job);
  EXPECT_GT(job->JobId(), 0);
  auto cancelled = std::unique_ptr<platform::SpoolJob>();
  ASSERT_TRUE(job->Write("RaS2", 4));
  EXPECT_TRUE(job->Finish());
  auto second = spooler.StartJob("Studio", options);
  ASSERT_TRUE(second);
  // A second job is cancelled before anything is written to it.
  second->Cancel();
  EXPECT_FALSE(spooler.StartJob("Nobody", options));
}
