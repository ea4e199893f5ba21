// The rule for the shared real-world fixtures: under CI=true a missing one
// fails the test that needs it; elsewhere the test is skipped, or the
// fixture left out.
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

const std::string kMissing = "/nonexistent/quillot-shared-fixture.jpg";

void NeedPresentAndMissing() { QUILLOT_NEED_SHARED_FIXTURES(testsupport::SourceDir(), kMissing); }

TEST(SharedFixtures, InCiAMissingFixtureFailsTheTest) {
  testsupport::ScopedEnv ci("CI", "true");
  EXPECT_FATAL_FAILURE(NeedPresentAndMissing(), kMissing.c_str());
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(testsupport::SharedFixtureAvailable(kMissing)),
                          kMissing.c_str());
}

TEST(SharedFixtures, ElsewhereAMissingFixtureIsOnlyNamed) {
  for (const char* value : {"", "false", "1"}) {
    testsupport::ScopedEnv ci("CI", value);
    EXPECT_FALSE(testsupport::SharedFixturesRequired()) << value;
    EXPECT_FALSE(testsupport::SharedFixtureAvailable(kMissing)) << value;
    EXPECT_NE(
        testsupport::MissingSharedFixture({testsupport::SourceDir(), kMissing}).find(kMissing),
        std::string::npos);
  }
  EXPECT_EQ(testsupport::MissingSharedFixture({testsupport::SourceDir()}), "");
}

}  // namespace
