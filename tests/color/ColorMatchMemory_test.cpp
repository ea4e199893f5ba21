// Running out of memory while a step list is built: the failure reaches the
// command instead of reading as "this colour mode has no steps", and the
// caller's list keeps what it held.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "engine/color/ColorMatchManager.h"
#include "tests/support/FailingAllocation.h"

namespace {

TEST(ColorMatchManagerOutOfMemory, ProofStepsSurfaceTheFailureAndAreAddedBothOrNeither) {
  if (!testsupport::FailingAllocation::Available()) GTEST_SKIP() << "no allocation failures here";
  MatchStepList steps(1);
  steps.shrink_to_fit();
  steps[0].sourcePath = "/colour/camera.icc";
  const std::string image = "/colour/image.icc";
  const std::string output = "/colour/paper.icc";
  {
    // Growing the list is the only allocation this large.
    testsupport::FailingAllocation failing(sizeof(MatchStep) + 1);
    EXPECT_THROW(ColorMatchManager().AddProofSteps(steps, image, output, 1, false, true),
                 std::bad_alloc);
    EXPECT_TRUE(failing.Refused());
  }
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].sourcePath, "/colour/camera.icc");

  ASSERT_TRUE(ColorMatchManager().AddProofSteps(steps, image, output, 1, false, true));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1].destinationPath, output);
  EXPECT_EQ(steps[2].sourcePath, output);
}

}  // namespace
