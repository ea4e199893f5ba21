#include "platform/files/OwnedFile.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

TEST(OwnedFileTest, OpensCloseOnExecAndClosesWhenDropped) {
  testsupport::TempDir dir;
  const std::string path = dir.file("profile.icc");
  int fd = -1;
  {
    platform::OwnedFile file = platform::OpenOwnedFile(path, "wb");
    ASSERT_NE(file, nullptr);
    fd = fileno(file.get());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    std::fputs("icc", file.get());
  }
  // Closed with its owner: the descriptor is gone and the text was flushed.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(testsupport::ReadFile(path), "icc");
  EXPECT_EQ(platform::OpenOwnedFile(dir.file("missing/x"), "rb"), nullptr);
}

TEST(OwnedFileTest, CloseSaysWhetherTheWrittenDataReachedTheFile) {
  testsupport::TempDir dir;
  platform::OwnedFile file = platform::OpenOwnedFile(dir.file("ok.txt"), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("written", file.get());
  EXPECT_TRUE(platform::CloseOwnedFile(std::move(file)));

  // A full device takes the buffered text only at the close, and refuses it.
  platform::OwnedFile full = platform::OpenOwnedFile("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::fputs("lost", full.get());
  EXPECT_FALSE(platform::CloseOwnedFile(std::move(full)));
  EXPECT_TRUE(platform::CloseOwnedFile(platform::OwnedFile()));
}

}  // namespace
