/*
 * Tests how ColorMatchManager builds lists of colour-matching steps, how ResolveSteps fills in
 * profile paths, and how ColorSettings and ColorMatchInfo are read. The MatchSteps fixture points
 * QUILLOT_COLOR_DIR at a fresh temporary directory and empties the display variables. It writes
 * profiles that differ only in their description text and clears the error detail before and after
 * each test. Each Add method is expected to append to the caller's list. It returns false only on
 * a real failure, and in that case the list stays unchanged. When no step is needed, it returns
 * true and appends nothing.
 */
#include "engine/color/ColorMatchManager.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/color/ColorSettings.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonParameter.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TestSupport.h"

using namespace testsupport::icc;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// One-letter aliases keep the tables short; S also fills the kind slots that ExpectStep ignores
// because a path is set.
constexpr StandardProfileKind S = kStandardProfileSRGB;
constexpr StandardProfileKind A = kStandardProfileAdobeRGB;
constexpr StandardProfileKind D = kStandardProfileDisplay;

// source path/kind, destination path/kind, intent, black point, enhancement source.
struct Expected {
  std::string sourcePath;
  StandardProfileKind sourceKind;
  std::string destinationPath;
  StandardProfileKind destinationKind;
  int intent;
  // Compared with the step's blackPointCompensation flag.
  bool bpc;
  // Compared with enhancementSourcePath; an empty string means the step has no enhancement source.
  std::string enhancement;
};

// Paths are always compared, but a kind is checked only when the step's matching path is empty. A
// step with a path is therefore not held to the kind its table row happens to carry. The label is
// attached to every failure.
void ExpectStep(const MatchStep& step, const Expected& e, const std::string& label) {
  EXPECT_EQ(step.sourcePath, e.sourcePath) << label;
  if (step.sourcePath.empty()) {
    EXPECT_EQ(step.sourceKind, e.sourceKind) << label;
  }
  EXPECT_EQ(step.destinationPath, e.destinationPath) << label;
  if (step.destinationPath.empty()) {
    EXPECT_EQ(step.destinationKind, e.destinationKind) << label;
  }
  EXPECT_EQ(step.intent, e.intent) << label;
  EXPECT_EQ(step.blackPointCompensation, e.bpc) << label;
  EXPECT_EQ(step.enhancementSourcePath, e.enhancement) << label;
}

// Members are built in declaration order. dir_ comes first so that the ScopedEnv members and
// WriteProfile can use its path, and manager_ comes last so that it is built after the environment
// is set.
class MatchSteps : public ::testing::Test {
 protected:
  void SetUp() override { ClearErrorDetail(); }
  void TearDown() override { ClearErrorDetail(); }
  TempDir dir_;
  // No installed profiles: the standard kinds resolve to the engine's own.
  ScopedEnv colorDir_{"QUILLOT_COLOR_DIR", dir_.path()};
  // With these variables empty, the display kind is expected to resolve to sRGB, as the resolve
  // test checks.
  ScopedEnv display_{"QUILLOT_DISPLAY_PROFILE", ""};
  ScopedEnv noX_{"DISPLAY", ""};
  // The files differ only in their description text. The printer-driven cases expect adobe_, srgb_
  // and generic_ to be treated differently from camera_, so the manager must tell them apart by
  // description.
  std::string adobe_ =
      WriteProfile(dir_, "adobe.icc", DescribedProfile("Adobe RGB (1998)", "scnr"));
  std::string srgb_ = WriteProfile(dir_, "srgb.icc", DescribedProfile("sRGB IEC61966-2.1", "scnr"));
  std::string generic_ =
      WriteProfile(dir_, "generic.icc", DescribedProfile("Generic RGB Profile", "scnr"));
  std::string camera_ = WriteProfile(dir_, "camera.icc", DescribedProfile("Camera RGB", "scnr"));
  std::string printer_ =
      WriteProfile(dir_, "printer.icc", DescribedProfile("Printer paper", "scnr"));
  // The desc tag is written from raw values. The tests expect reading its description to fail, and
  // with it AddEnhancedPrintStep and AddPrinterDrivenStep.
  std::string noDesc_ =
      WriteProfile(dir_, "nodesc.icc", IccBuilder("scnr").RawTag("desc", 7000, 10).Build());
  ColorMatchManager manager_;
};

}  // namespace

// directIntent and srgbMatching decide the display step. With directIntent 1 the source is the
// sRGB kind, and with 2 it is the Adobe RGB kind, whatever image is passed. With 0 it is the
// image's own path, and an empty image counts as sRGB. srgbMatching true sends the step to sRGB
// with intent 0; false sends it to the display with intent 2.
TEST_F(MatchSteps, DisplayAndProofSteps) {
  struct Case {
    const char* label;
    std::string image;
    int directIntent;
    bool srgbMatching;
    Expected step;
  } cases[] = {
      {"direct sRGB to display", camera_, 1, false, {"", S, "", D, 2, false, ""}},
      {"direct Adobe RGB to sRGB", camera_, 2, true, {"", A, "", S, 0, false, ""}},
      {"own profile to display", camera_, 0, false, {camera_, S, "", D, 2, false, ""}},
      {"no profile counts as sRGB", "", 5, true, {"", S, "", S, 0, false, ""}},
  };
  // Each case starts with an empty list and must add exactly one step.
  for (const Case& c : cases) {
    MatchStepList steps;
    ASSERT_TRUE(manager_.AddDisplayStep(steps, c.image, c.directIntent, c.srgbMatching)) << c.label;
    ASSERT_EQ(steps.size(), 1u) << c.label;
    ExpectStep(steps[0], c.step, c.label);
  }

  // Proof gives two steps. The first goes from image to output with the given intent and
  // black-point flag. The second goes from the output to the display with intent 2, or to sRGB
  // with intent 0 when the fifth argument is true, and never uses compensation.
  MatchStepList proof;
  ASSERT_TRUE(manager_.AddProofSteps(proof, camera_, printer_, 3, false, true));
  ASSERT_EQ(proof.size(), 2u);
  ExpectStep(proof[0], {camera_, S, printer_, S, 3, true, ""}, "proof to output");
  ExpectStep(proof[1], {printer_, S, "", D, 2, false, ""}, "proof output to display");
  proof.clear();
  // An empty image path makes the first step start from the sRGB kind.
  ASSERT_TRUE(manager_.AddProofSteps(proof, "", printer_, 1, true, false));
  ExpectStep(proof[0], {"", S, printer_, S, 1, false, ""}, "proof from sRGB");
  ExpectStep(proof[1], {printer_, S, "", S, 0, false, ""}, "proof output to sRGB");
  // An empty output path fails, and the two steps already in the list stay untouched.
  EXPECT_FALSE(manager_.AddProofSteps(proof, camera_, "", 0, true, true));
  EXPECT_EQ(proof.size(), 2u);
}

TEST_F(MatchSteps, PrintSteps) {
  MatchStepList steps;
  // An image with no profile path needs no conversion to sRGB, so the call succeeds and adds
  // nothing.
  ASSERT_TRUE(manager_.AddToSRGBStep(steps, ""));
  EXPECT_TRUE(steps.empty());
  ASSERT_TRUE(manager_.AddToSRGBStep(steps, camera_));
  ASSERT_EQ(steps.size(), 1u);
  ExpectStep(steps[0], {camera_, S, "", S, 0, false, ""}, "to sRGB");

  steps.clear();
  // The intent is passed through as given, even 7, and so is the black-point flag.
  ASSERT_TRUE(manager_.AddProfileStep(steps, "", printer_, 7, true));
  ExpectStep(steps[0], {"", S, printer_, S, 7, true, ""}, "profile step");
  // A profile step without an output path is refused.
  EXPECT_FALSE(manager_.AddProfileStep(steps, camera_, "", 0, false));

  steps.clear();
  // An enhanced display step needs an image profile. It starts from the Adobe RGB kind and carries
  // the image path as its enhancement source.
  EXPECT_FALSE(manager_.AddEnhancedDisplayStep(steps, "", true));
  ASSERT_TRUE(manager_.AddEnhancedDisplayStep(steps, camera_, false));
  ExpectStep(steps[0], {"", A, "", D, 2, false, camera_}, "enhanced display");
  // These calls append rather than replace, so the second enhanced step lands at index 1.
  ASSERT_TRUE(manager_.AddEnhancedDisplayStep(steps, camera_, true));
  ExpectStep(steps[1], {"", A, "", S, 0, false, camera_}, "enhanced display sRGB");

  steps.clear();
  // Enhanced print goes from Adobe RGB to Adobe RGB with intent 0, using the image as the
  // enhancement source.
  ASSERT_TRUE(manager_.AddEnhancedPrintStep(steps, camera_));
  ExpectStep(steps[0], {"", A, "", A, 0, false, camera_}, "enhanced print");
  // With no image, the enhancement source path is still filled in, with a file whose description
  // is the sRGB one.
  ASSERT_TRUE(manager_.AddEnhancedPrintStep(steps, ""));
  ASSERT_EQ(steps.size(), 2u);
  std::string description;
  ASSERT_TRUE(ICMProfile().GetProfileDescription(steps[1].enhancementSourcePath, description));
  EXPECT_EQ(description, "sRGB IEC61966-2.1");
  // A profile whose description can't be read fails, and the list keeps its two steps.
  EXPECT_FALSE(manager_.AddEnhancedPrintStep(steps, noDesc_));
  EXPECT_EQ(steps.size(), 2u);
}

// The step depends on how the image profile is identified, the page kind, the driver mode and
// whether the printer works in Adobe RGB. For example, an Adobe RGB image on an Adobe printer in
// mode 1 needs no step with page kind 0. With page kind 5 it gets a step to the Adobe RGB kind. An
// unreadable file still returns true and adds no step.
TEST_F(MatchSteps, PrinterDrivenStepByIdentifiedProfile) {
  struct Case {
    const char* label;
    std::string image;
    int pageKind, driverMode;
    bool adobePrinter;
    bool expectStep;
    Expected step;
  } cases[] = {
      {"Adobe RGB image, sRGB printer",
       adobe_,
       0,
       0,
       false,
       true,
       {adobe_, S, "", S, 0, false, ""}},
      {"Adobe RGB image, Adobe printer", adobe_, 0, 1, true, false, {}},
      {"Adobe RGB image, Adobe printer, mixed page",
       adobe_,
       5,
       1,
       true,
       true,
       {adobe_, S, "", A, 0, false, ""}},
      {"other image, sRGB printer", camera_, 0, 0, false, true, {camera_, S, "", S, 0, false, ""}},
      {"other image, Adobe printer", camera_, 0, 0, true, true, {camera_, S, "", A, 0, false, ""}},
      {"sRGB image", srgb_, 0, 1, true, false, {}},
      {"sRGB image, mixed page in Adobe mode",
       srgb_,
       5,
       1,
       false,
       true,
       {srgb_, S, "", A, 0, false, ""}},
      {"Generic RGB image, mixed page, other mode", generic_, 5, 3, true, false, {}},
      {"no profile, mixed page in Adobe mode", "", 5, 1, true, true, {"", S, "", A, 0, false, ""}},
      {"unreadable profile", dir_.file("missing.icc"), 0, 1, false, false, {}},
  };
  for (const Case& c : cases) {
    MatchStepList steps;
    ASSERT_TRUE(
        manager_.AddPrinterDrivenStep(steps, c.image, c.pageKind, c.driverMode, c.adobePrinter))
        << c.label;
    // Zero steps means the printer can take the image as it is.
    ASSERT_EQ(steps.size(), c.expectStep ? 1u : 0u) << c.label;
    if (c.expectStep) ExpectStep(steps[0], c.step, c.label);
  }
  MatchStepList steps;
  // A missing file counts as "no step" in the table above, but a file whose description can't be
  // read is an error.
  EXPECT_FALSE(manager_.AddPrinterDrivenStep(steps, noDesc_, 5, 1, true));
}

// The first step is source Adobe RGB kind to display kind, because directIntent is 2 and
// srgbMatching is false. The second step has a real source path.
TEST_F(MatchSteps, ResolveFillsStandardPathsAndReportsMissingFiles) {
  MatchStepList steps;
  ASSERT_TRUE(manager_.AddDisplayStep(steps, "", 2, false));
  ASSERT_TRUE(manager_.AddToSRGBStep(steps, camera_));
  ASSERT_TRUE(manager_.ResolveSteps(steps));
  ASSERT_EQ(steps.size(), 2u);
  std::string description;
  // Resolving replaces empty paths with files of the matching standard kind and keeps paths that
  // are already set, such as camera_.
  ASSERT_TRUE(ICMProfile().GetProfileDescription(steps[0].sourcePath, description));
  EXPECT_EQ(description, "Adobe RGB (1998)");
  ASSERT_TRUE(ICMProfile().GetProfileDescription(steps[0].destinationPath, description));
  EXPECT_EQ(description, "sRGB IEC61966-2.1");  // no display profile: sRGB
  EXPECT_EQ(steps[1].sourcePath, camera_);
  EXPECT_EQ(ReadErrorDetail(), 0u);

  MatchStepList broken;
  // Adding a step only records paths, so a destination file that doesn't exist is accepted here
  // and only fails on resolve.
  ASSERT_TRUE(manager_.AddProfileStep(broken, camera_, dir_.file("gone.icc"), 0, true));
  const MatchStepList before = broken;
  EXPECT_FALSE(manager_.ResolveSteps(broken));
  // The failed resolve raises kProfileMissing and leaves the step's paths as they were before.
  EXPECT_EQ(ReadErrorDetail(), ErrorCode::kProfileMissing);
  EXPECT_EQ(broken[0].destinationPath, before[0].destinationPath);
  EXPECT_TRUE(broken[0].sourcePath == camera_);

  // A code already raised is kept.
  ClearErrorDetail();
  // A code raised before the call must survive a later failure rather than be replaced by it.
  RaiseErrorDetail(ErrorCode::kColorMatching);
  MatchStepList generic;
  // A single step from the generic RGB kind, which the test expects not to resolve here.
  generic.push_back(MatchStep{kStandardProfileGenericRGB, "", S, "", 0, "", false});
  EXPECT_FALSE(manager_.ResolveSteps(generic));
  EXPECT_EQ(ReadErrorDetail(), ErrorCode::kColorMatching);
}

TEST(ColorRecords, SettingsAndMatchInfoFromDocuments) {
  // Pairs of page colour type and expected driver colour mode; for example, type 1 gives mode 4,
  // and types 4, 5 and 9 give 0.
  const int modes[][2] = {{0, 0}, {1, 4}, {2, 2}, {3, 3}, {4, 0}, {5, 0}, {9, 0}};
  for (const auto& [type, mode] : modes) {
    ColorSettings settings(static_cast<PageColorType>(type));
    EXPECT_EQ(settings.driverColorMode, mode) << type;
    // Only type 2 gets TONR parameters.
    EXPECT_EQ(settings.tonrParameters != nullptr, type == 2) << type;
    EXPECT_FALSE(settings.printerInAdobeRGB);
    EXPECT_EQ(settings.pageProfileKind, 0);
  }
  ColorSettings tonr(PageColorType::kTONR);
  EXPECT_EQ(tonr.tonrParameters->mode, 0);
  EXPECT_EQ(tonr.tonrParameters->colorToning, 0);
  tonr.tonrParameters->brightness = 12;
  // Copying allocates a new parameter block with the same values, so later edits to one copy don't
  // reach the other.
  ColorSettings copy(tonr);
  ASSERT_NE(copy.tonrParameters.get(), tonr.tonrParameters.get());
  EXPECT_EQ(copy.tonrParameters->brightness, 12);

  JsonParameter doc;
  // The intent is given as 2.9 and is expected to read as 2, so it is truncated.
  ASSERT_EQ(
      doc.Parse(R"({"JKEY_EXIF_PROFILE_PATH":"/img.icc","JKEY_CM_OUT_PROFILE_PATH":"/out.icc",)"
                R"("JKEY_CM_RENDERING_INTENT":2.9,"JKEY_DIRECT_INTENT":2})"),
      0);
  ColorMatchInfo managed;
  // Read as profile-managed, the output profile path is kept and directIntent stays 0.
  managed.Read(doc, PageColorType::kProfileManaged);
  EXPECT_EQ(managed.imageProfilePath, "/img.icc");
  EXPECT_EQ(managed.outputProfilePath, "/out.icc");
  EXPECT_EQ(managed.intent, 2);
  // A missing black-point key reads as true.
  EXPECT_TRUE(managed.blackPointCompensation);  // absent reads as true
  EXPECT_EQ(managed.directIntent, 0);
  ColorMatchInfo driver;
  // Read as driver-managed, the output path is not taken but directIntent is.
  driver.Read(doc, PageColorType::kDriverManaged);
  EXPECT_EQ(driver.outputProfilePath, "");
  EXPECT_EQ(driver.directIntent, 2);
  // Only an explicit false turns compensation off.
  doc.SetBool("JKEY_CM_BLACKPOINTREVISION", false);
  managed.Read(doc, PageColorType::kProfileManaged);
  EXPECT_FALSE(managed.blackPointCompensation);
}
