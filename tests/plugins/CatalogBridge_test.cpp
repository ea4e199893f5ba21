#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/process/ProcessStart.h"
#include "tests/platform/RecorderSupport.h"
#include "tests/plugins/PluginEnvironment.h"
#include "tests/support/StartedPrograms.h"

using testsupport::PathExists;
using testsupport::PluginEnvironment;
using testsupport::ReadRecordedArgs;
using testsupport::ScopedEnv;
using testsupport::StartedPrograms;
using Args = std::vector<std::string>;

namespace {

// Runs the real program in the current environment; its exit status. The
// front end it starts outlives it: StartedPrograms collects that one.
int RunBridge() {
  const pid_t pid = platform::Spawn(QUILLOT_CATALOGBRIDGE, {"ignored", "arguments"});
  return platform::WaitForExit(pid);
}

TEST(CatalogBridgeTest, CreatesFolderAndMarkerAndStartsFrontEnd) {
  PluginEnvironment env;
  StartedPrograms started;
  env.SetAppPath(QUILLOT_ARGV_RECORDER);
  ASSERT_FALSE(PathExists(env.ExportsFolder()));
  EXPECT_EQ(RunBridge(), 0);
  struct stat st {};
  ASSERT_EQ(stat(env.ExportsFolder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(testsupport::ReadFile(env.Marker()), "");
  started.WaitForAll();
  // The folder (with its space) stays one argument, followed by the switch.
  EXPECT_EQ(ReadRecordedArgs(env.RecordFile()), (Args{env.ExportsFolder(), "-CorvanePsPlugIn"}));

  // An existing folder is kept and its marker truncated.
  testsupport::WriteFile(env.ExportsFolder() + "/photo.jpg", "jpeg");
  testsupport::WriteFile(env.Marker(), "old");
  std::remove(env.RecordFile().c_str());
  EXPECT_EQ(RunBridge(), 0);
  EXPECT_EQ(testsupport::ReadFile(env.Marker()), "");
  EXPECT_EQ(testsupport::ReadFile(env.ExportsFolder() + "/photo.jpg"), "jpeg");
  started.WaitForAll();
  EXPECT_TRUE(PathExists(env.RecordFile()));
}

TEST(CatalogBridgeTest, MissingAppPathPreparesFolderButStartsNothing) {
  PluginEnvironment env;
  StartedPrograms started;
  env.SetAppPath("");
  EXPECT_EQ(RunBridge(), 0);
  EXPECT_TRUE(PathExists(env.Marker()));
  EXPECT_EQ(started.WaitForAll(), 0);
  EXPECT_FALSE(PathExists(env.RecordFile()));
}

TEST(CatalogBridgeTest, RemovedFrontEndEndsQuietly) {
  PluginEnvironment env;
  StartedPrograms started;
  env.SetAppPath(env.Root() + "/removed/Quillot");
  EXPECT_EQ(RunBridge(), 0);
  EXPECT_TRUE(PathExists(env.Marker()));
  EXPECT_EQ(started.WaitForAll(), 0);
  EXPECT_FALSE(PathExists(env.RecordFile()));
}

TEST(CatalogBridgeTest, FolderFailuresStillStartTheFrontEnd) {
  PluginEnvironment env;
  StartedPrograms started;
  env.SetAppPath(QUILLOT_ARGV_RECORDER);
  {
    // Only one folder level is created: with the home folder missing there is
    // no exports folder and no marker, but the front end is started.
    const std::string missingHome = env.Root() + "/no such home";
    ScopedEnv home("HOME", missingHome);
    EXPECT_EQ(RunBridge(), 0);
    EXPECT_FALSE(PathExists(missingHome));
    started.WaitForAll();
    EXPECT_EQ(ReadRecordedArgs(env.RecordFile()),
              (Args{missingHome + "/Quillot ExportsFolder", "-CorvanePsPlugIn"}));
  }
  // The exports folder is a file: it is left alone.
  std::remove(env.RecordFile().c_str());
  testsupport::WriteFile(env.ExportsFolder(), "a file");
  EXPECT_EQ(RunBridge(), 0);
  EXPECT_EQ(testsupport::ReadFile(env.ExportsFolder()), "a file");
  started.WaitForAll();
  EXPECT_TRUE(PathExists(env.RecordFile()));
}

}  // namespace
