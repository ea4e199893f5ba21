// The shared real-world fixtures (../shared/fixtures) are optional on a
// developer's machine and required in CI. One rule for every test that reads
// them: a missing fixture skips the test, except under CI=true, where it fails
// the test, so that a CI run without the folder cannot pass by skipping.
// (tests/support/sharedFixtures.mjs applies the same rule to the node tests.)
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace testsupport {

// Whether missing shared fixtures fail tests (CI=true) instead of skipping them.
inline bool SharedFixturesRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Empty when every path exists; otherwise a message naming the first missing one.
inline std::string MissingSharedFixture(std::initializer_list<std::string> paths) {
  for (const std::string& path : paths) {
    if (!PathExists(path)) {
      return "shared fixture missing: " + path +
             (SharedFixturesRequired() ? " (CI=true needs " + SharedFixturesDir() + ")" : "");
    }
  }
  return {};
}

// For a test that checks more than the fixture: whether path can be used. A
// missing one is left out on a developer's machine and fails the test in CI
// (a non-fatal failure: the rest of the test still runs).
inline bool SharedFixtureAvailable(const std::string& path) {
  const std::string missing = MissingSharedFixture({path});
  if (missing.empty()) return true;
  if (SharedFixturesRequired()) ADD_FAILURE() << missing;
  return false;
}

}  // namespace testsupport

// In a test body or SetUp: stops the test when one of the paths is missing,
// as a skip, or under CI=true as a failure.
#define QUILLOT_NEED_SHARED_FIXTURES(...)                                                       \
  do {                                                                                          \
    const std::string quillotMissingFixture = testsupport::MissingSharedFixture({__VA_ARGS__}); \
    if (!quillotMissingFixture.empty()) {                                                       \
      if (testsupport::SharedFixturesRequired()) GTEST_FAIL() << quillotMissingFixture;         \
      GTEST_SKIP() << quillotMissingFixture;                                                    \
    }                                                                                           \
  } while (false)
