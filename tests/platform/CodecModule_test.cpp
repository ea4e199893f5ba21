// The codec module is opened on first use, which may come from the job
// thread and the main thread at once.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/CodecSuffixes.h"

TEST(CodecModuleTest, FirstUseFromTwoThreadsAtOnceGivesBothTheSameList) {
  std::vector<std::vector<std::string>> first;
  std::vector<std::vector<std::string>> second;
  bool firstListed = false;
  std::thread other([&] { firstListed = platform::LoaderSuffixGroups(first); });
  const bool secondListed = platform::LoaderSuffixGroups(second);
  other.join();
  ASSERT_TRUE(firstListed);
  ASSERT_TRUE(secondListed);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}
