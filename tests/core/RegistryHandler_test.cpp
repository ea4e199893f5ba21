/*
 * Checks RegistryHandler against a JSON file named by the QUILLOT_REGISTRY environment variable.
 * Each top-level member is a full key path starting with its root, and its object holds that key's
 * values. Key and value names match without regard to case, subkeys are listed in sorted order,
 * and an empty, malformed or wrongly shaped file opens nothing.
 */
#include "engine/core/RegistryHandler.h"

#include <gtest/gtest.h>

#include "engine/core/UtilPosix.h"
#include "tests/support/TestSupport.h"

using CVPI::RegistryHandler;
using CVPI::RegistryRoot;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Members are set up in declaration order: the folder first, then the file path inside it, then
// the variable pointing at that path, so the handler finds the file while the test runs.
class RegistryHandlerTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { testsupport::WriteFile(file_, text); }
  TempDir dir_;
  std::string file_ = dir_.file("registry.json");
  ScopedEnv env_{"QUILLOT_REGISTRY", file_};
};

TEST_F(RegistryHandlerTest, OpensUnderClassesRootByDefault) {
  Write(R"({"HKCR\\CLSID\\{C}\\Instance\\b": {"CLSID": "{B}"},
            "HKCR\\CLSID\\{C}\\Instance\\a": {"CLSID": "{A}", "Number": 3},
            "HKLM\\SOFTWARE\\Only": {"V": "lm"}})");
  RegistryHandler handler;
  EXPECT_FALSE(handler.OpenKey("SOFTWARE\\Only"));  // that is under HKLM
  ASSERT_TRUE(handler.OpenKey("clsid\\{c}\\INSTANCE"));
  // Once a key is open, OpenKey returns true and leaves that key open.
  EXPECT_TRUE(handler.OpenKey("anything"));  // already open: nothing opened
  std::string name;
  // Subkeys come back sorted by name, so "a" is listed before "b" although the file names "b"
  // first.
  ASSERT_TRUE(handler.EnumSubKey(0, name));
  EXPECT_EQ(name, "a");
  ASSERT_TRUE(handler.EnumSubKey(1, name));
  EXPECT_EQ(name, "b");
  EXPECT_FALSE(handler.EnumSubKey(2, name));
  EXPECT_TRUE(handler.CloseKey());
  EXPECT_FALSE(handler.IsOpen());

  ASSERT_TRUE(handler.OpenKey("CLSID\\{C}\\Instance\\a"));
  std::string value = "untouched";
  // QueryString writes out only when a string value is found, so failed lookups leave "untouched"
  // in place.
  EXPECT_TRUE(handler.QueryString("clsid", value));
  EXPECT_EQ(value, "{A}");
  value = "untouched";
  EXPECT_FALSE(handler.QueryString("Number", value));  // not a string
  EXPECT_FALSE(handler.QueryString("Missing", value));
  EXPECT_EQ(value, "untouched");

  RegistryHandler lm(RegistryRoot::kLocalMachine);
  ASSERT_TRUE(lm.OpenKey("SOFTWARE\\Only"));
  EXPECT_TRUE(lm.QueryString("V", value));
  EXPECT_EQ(value, "lm");
}

TEST_F(RegistryHandlerTest, NothingOpensWithoutAUsableFile) {
  for (const char* text : {"", "not json", "{\"HKCR\\\\A\": 5}"}) {
    Write(text);
    RegistryHandler handler;
    EXPECT_FALSE(handler.OpenKey("A")) << text;
    std::string out;
    EXPECT_FALSE(handler.QueryString("x", out));
    EXPECT_FALSE(handler.EnumSubKey(0, out));
  }
}

// The same PosixUtil object gives different answers after each rewrite, so the file is read again
// on every call. A missing file or a non-string AppPath gives an empty path.
TEST_F(RegistryHandlerTest, MediaInstallerPathFromLocalMachine) {
  CVPI::PosixUtil util;
  EXPECT_EQ(util.MediaInstallerPath(), "");  // no file
  Write(R"({"HKLM\\SOFTWARE\\Corvane\\CorvaneMMSTool": {"AppPath": "/opt/mms tool/Installer"}})");
  EXPECT_EQ(util.MediaInstallerPath(), "/opt/mms tool/Installer");
  Write(R"({"HKLM\\SOFTWARE\\Corvane\\CorvaneMMSTool": {"AppPath": 1}})");
  EXPECT_EQ(util.MediaInstallerPath(), "");
}

}  // namespace
