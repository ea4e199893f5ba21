// The codec's interfaces built against a module path where there is no
// module: every call fails the way an uninitialisable codec library does,
// with the loader's reason logged once.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/CodecImage.h"
#include "platform/codec/CodecSuffixes.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TestSupport.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MissingCodecModuleTest, ImagesAndSuffixListFailCleanlyWithTheReasonLoggedOnce) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv log("QUILLOT_LOG", "1");
  testsupport::WriteFile(dir.file("a.png"), "\x89PNG\r\n\x1a\n");
  testsupport::StderrCapture capture(dir.file("stderr"));
  // The first use may come from two threads at once.
  std::vector<std::vector<std::string>> groups = {{"stale"}};
  bool listed = true;
  std::thread other([&] { listed = platform::LoaderSuffixGroups(groups); });
  EXPECT_EQ(platform::CodecImage::Open(dir.file("a.png")), nullptr);
  other.join();
  EXPECT_FALSE(listed);
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(platform::CodecImage::Open(dir.file("a.png")), nullptr);
  const std::string text = capture.Text();
  EXPECT_EQ(Count(text, "quillot: codec: cannot load the codec module " MISSING_MODULE_PATH ": "),
            1u)
      << text;
}

}  // namespace
