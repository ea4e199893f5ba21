// The transformer cache hands back what was given under the same key only,
// keys follow profile contents (not paths), and it keeps the newest eight.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/color/ColorTransformer.h"
#include "engine/color/TransformerCache.h"

namespace {

// Stands in for a configured transformer; only its identity matters here.
class Kept : public ColorTransformer {
 protected:
  // Reports success without writing anything; the tests compare only addresses.
  bool DoTransform(const uint8_t*, std::size_t, int, int, uint8_t*) override { return true; }
};

// Device name, pixel types, the value 8 and the three-byte destination stay fixed, so only the
// source bytes, intent and bpc flag can change the key.
std::string KeyOf(const std::vector<uint8_t>& source, int intent = 0, bool bpc = false) {
  const std::vector<uint8_t> destination = {9, 9, 9};
  return TransformerCache::Key("system", PixelType::kARGB, PixelType::kARGB, 8, intent, bpc,
                               source.data(), source.size(), destination.data(),
                               destination.size());
}

TEST(TransformerCache, KeysFollowContentsAndSettings) {
  const std::vector<uint8_t> a = {1, 2, 3, 4}, sameAsA = {1, 2, 3, 4}, b = {1, 2, 3, 5};
  // Two separate vectors with equal bytes give one key, so a key depends on profile contents, not
  // on buffer addresses.
  EXPECT_EQ(KeyOf(a), KeyOf(sameAsA));
  EXPECT_NE(KeyOf(a), KeyOf(b));
  EXPECT_NE(KeyOf(a), KeyOf(a, 1));
  EXPECT_NE(KeyOf(a), KeyOf(a, 0, true));
}

TEST(TransformerCache, TakesWhatWasGivenOnceAndKeepsTheNewestEight) {
  TransformerCache& cache = TransformerCache::Instance();
  cache.Clear();
  auto given = std::make_unique<Kept>();
  ColorTransformer* const address = given.get();
  // Give hands ownership to the cache; address is kept to check that Take returns this very
  // object.
  cache.Give(KeyOf({1}), std::move(given));
  EXPECT_EQ(cache.Take(KeyOf({2})), nullptr);
  std::unique_ptr<ColorTransformer> taken = cache.Take(KeyOf({1}));
  EXPECT_EQ(taken.get(), address);
  // Take removes the entry, so while it is taken a second lookup for the same key finds nothing.
  EXPECT_EQ(cache.Take(KeyOf({1})), nullptr) << "taken out while in use";

  // Nine distinct keys given in order 0 to 8; only the last eight fit, so key {0}, the first
  // given, is dropped.
  for (uint8_t i = 0; i < 9; ++i) cache.Give(KeyOf({i}), std::make_unique<Kept>());
  EXPECT_EQ(cache.Take(KeyOf({0})), nullptr) << "the oldest went";
  for (uint8_t i = 1; i < 9; ++i) EXPECT_NE(cache.Take(KeyOf({i})), nullptr) << int(i);
  // An empty key is never stored, so taking it back yields null.
  cache.Give(std::string(), std::make_unique<Kept>());
  EXPECT_EQ(cache.Take(std::string()), nullptr);
  cache.Clear();
}

}  // namespace
