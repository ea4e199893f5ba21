// CreateProfileList through the real engine process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/JsonParameter.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/RenderhostProcess.h"
#include "tests/support/TestSupport.h"

using namespace testsupport::icc;
using testsupport::RenderhostProcess;
using testsupport::TempDir;

namespace {

// Builds the request document: JKEY_ICC_LIST_FILE_PATH names the file that the engine is to write
// the list into.
std::string Request(const std::string& listPath) {
  JsonParameter doc;
  doc.SetString("JKEY_ICC_LIST_FILE_PATH", listPath);
  return doc.Serialize();
}

}  // namespace

// Only display and output profiles are written, ordered by file name. Both "Screen" entries
// appear, each with its own path, while the camera file and the empty file are left out. The UTF-8
// description must reach the JSON list unchanged.
TEST(CreateProfileList, WritesInstalledProfilesInFileNameOrder) {
  TempDir colors, out;
  WriteProfile(colors, "b.icc", DescribedProfile("Paper \xc3\xa9 glossy", "prtr"));
  WriteProfile(colors, "a.icc", DescribedProfile("Screen", "mntr"));
  WriteProfile(colors, "c.icc", DescribedProfile("Screen", "mntr"));
  WriteProfile(colors, "d.icc", DescribedProfile("Camera", "scnr"));
  WriteProfile(colors, "e.icc", {});

  // The engine process gets the temporary folder as QUILLOT_COLOR_DIR, so it sees only these
  // profiles.
  RenderhostProcess engine({{"QUILLOT_COLOR_DIR", colors.path()}});
  std::string listPath = out.file("list.json");
  auto reply = engine.Call("CreateProfileList", Request(listPath));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetNumber("RESULT_KEY"), 0);

  JsonParameter list;
  ASSERT_EQ(list.LoadFile(listPath), 0);
  std::vector<JsonParameter> entries;
  ASSERT_TRUE(list.GetDocumentList("JKEY_ICC_PROFILE_LIST", entries));
  ASSERT_EQ(entries.size(), 3u);
  const char* names[] = {"a.icc", "b.icc", "c.icc"};
  const char* descriptions[] = {"Screen", "Paper \xc3\xa9 glossy", "Screen"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].GetString("JKEY_ICC_PROFILE_PATH"), colors.file(names[i]));
    EXPECT_EQ(entries[i].GetString("JKEY_ICC_PROFILE_NAME"), descriptions[i]);
  }
  // After the requests, the engine process must exit with code 0.
  EXPECT_EQ(engine.CloseAndWait(), 0);
}

TEST(CreateProfileList, EmptyFolderAndUnwritablePath) {
  TempDir colors, out;
  RenderhostProcess engine({{"QUILLOT_COLOR_DIR", colors.path()}});

  std::string listPath = out.file("empty.json");
  auto reply = engine.Call("CreateProfileList", Request(listPath));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetNumber("RESULT_KEY"), 0);
  // An empty folder still yields a written file holding an empty array.
  EXPECT_EQ(testsupport::ReadFile(listPath), R"({"JKEY_ICC_PROFILE_LIST":[]})");

  std::string badPath = out.file("no-such-folder/list.json");
  reply = engine.Call("CreateProfileList", Request(badPath));
  ASSERT_TRUE(reply);
  // A list path inside a missing folder gives this nonzero result code, and no file is created.
  EXPECT_EQ(static_cast<uint32_t>(reply->GetNumber("RESULT_KEY")), 0x8000000u);
  EXPECT_FALSE(testsupport::PathExists(badPath));

  // The code was reported once; the next request starts clean.
  reply = engine.Call("CreateProfileList", Request(listPath));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetNumber("RESULT_KEY"), 0);
}
