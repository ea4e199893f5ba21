// The resource-file reader: what it takes from a good file and how it
// ignores a bad one.
#include "engine/enhance/QENResource.h"

#include <gtest/gtest.h>

#include "tests/enhance/ResourceFileBuilder.h"

using namespace enhancetest;
using qen::ParseResource;

namespace {

// Selector 255 is the one that blocks a and b of GoodFile are parsed under, so the default call
// takes those two and skips the block marked 7.
qen::ResourceAdjustments Parse(const std::string& bytes, uint32_t selector = 255) {
  return ParseResource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), selector);
}

// Three blocks in chain order a, other, b. As the first test reads them back, each entry is a
// scene class, a record index and a value, and b's entry for class 0 index 1 follows a's.
std::string GoodFile() {
  ResourceBlock a;
  a.entries = {{0, 1, 5}, {0, 9, -3}, {2, 2, 400}};
  ResourceBlock other;
  other.identifier = 7;
  other.entries = {{0, 1, 99}};
  ResourceBlock b;
  b.entries = {{3, 0, 2}, {0, 1, -6}};
  return BuildResource({a, other, b});
}

}  // namespace

TEST(QENResource, SelectedBlocksFillTheRecordsOfEachSceneClass) {
  const auto r = Parse(GoodFile());
  ASSERT_TRUE(r.usable);
  EXPECT_EQ(r.records[0][0], 1);
  EXPECT_EQ(r.records[0][1], -6) << "a later block overrides";
  EXPECT_EQ(r.records[0][9], -3);
  EXPECT_EQ(r.records[2][2], 127) << "values are clamped to a signed byte";
  EXPECT_EQ(r.records[3][0], 2) << "presence set explicitly";
  EXPECT_EQ(r.records[1][0], 0);
  // Another selector takes only its own blocks.
  const auto seven = Parse(GoodFile(), 7);
  EXPECT_EQ(seven.records[0][1], 99);
  EXPECT_EQ(seven.records[2][0], 0);
}

TEST(QENResource, BadHeadersAndChainsAreIgnored) {
  const std::string good = GoodFile();
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  {
    std::string s = good;
    // Changing byte 3 spoils the signature and leaves the other fields as they were.
    s[3] = 'x';
    cases.push_back({"signature", s});
  }
  cases.push_back({"old version", BuildResource({ResourceBlock{255, {{0, 1, 5}}}}, "0199")});
  cases.push_back({"non-digit version", BuildResource({ResourceBlock{255, {{0, 1, 5}}}}, "02a0")});
  {
    ResourceBlock foreign{255, {{0, 1, 5}}, 0x4104};
    cases.push_back({"block tag", BuildResource({ResourceBlock{255, {{0, 1, 5}}}, foreign})});
  }
  {
    std::string s = good;
    // The first block starts at 96; with block a's three entries, 96 + 14 + 3 * 12 = 146 is where
    // its next-block field lies.
    Put32(s, 96 + 14 + 3 * 12, 96);  // first block's next offset points back at itself
    cases.push_back({"loop", s});
  }
  {
    std::string s = good;
    Put32(s, 96 + 14 + 3 * 12, static_cast<uint32_t>(s.size() - 2));
    cases.push_back({"next block past the end", s});
  }
  {
    std::string s = good;
    // The field at 92 holds the first block's offset, 96 in the good file; 40 falls inside the 96
    // bytes before it.
    Put32(s, 92, 40);
    cases.push_back({"block inside the header", s});
  }
  {
    std::string s = good;
    Put16(s, 96, 0xFFFF);
    cases.push_back({"absurd entry count", s});
  }
  {
    std::string s = good;
    // Offset 32 holds the file's declared size; here it is one byte more than the data.
    Put32(s, 32, static_cast<uint32_t>(s.size() + 1));
    cases.push_back({"declared size beyond the file", s});
  }
  for (const auto& c : cases) {
    const auto r = Parse(c.bytes);
    EXPECT_FALSE(r.usable) << c.what;
    // Index 0 of each record stays 0, so nothing from a refused file is partly applied.
    for (const auto& rec : r.records) EXPECT_EQ(rec[0], 0) << c.what;
  }
}

TEST(QENResource, EveryTruncationIsHandled) {
  const std::string good = GoodFile();
  // Each prefix, from the empty string up to one byte short of the file, must be refused.
  for (size_t n = 0; n < good.size(); ++n) {
    const auto r = Parse(good.substr(0, n));
    EXPECT_FALSE(r.usable) << n;  // the declared size no longer fits
  }
  EXPECT_TRUE(Parse(good).usable);
  // A file without blocks is usable and adjusts nothing.
  const auto empty = Parse(BuildResource({}));
  EXPECT_TRUE(empty.usable);
  EXPECT_EQ(empty.records[0][0], 0);
}
