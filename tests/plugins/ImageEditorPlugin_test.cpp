/*
 * Drives the plug-in end to end through EditorTestHost, inside the temporary user from
 * PluginEnvironment. Each test adjusts the host's document, flags or registry and calls the entry
 * point. It then checks the recorded saves and selections, the files in the exports folder, the
 * marker file, the captured standard-error messages and the arguments recorded by the started
 * program. TearDown checks after each test that every handle and suite the plug-in took was given
 * back. Started programs are children of the test process, and StartedPrograms waits for them.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <memory>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/RecorderSupport.h"
#include "tests/plugins/EditorTestHost.h"
#include "tests/plugins/PluginEnvironment.h"
#include "tests/support/StartedPrograms.h"

using namespace hostapi;
using testhost::EditorTestHost;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testsupport::PathExists;
using testsupport::PluginEnvironment;
using testsupport::ReadRecordedArgs;
using testsupport::ScopedEnv;
using testsupport::StartedPrograms;

namespace {

// Expected verbatim after the severity prefix that the tests add.
const char kMessage1000[] = "Cannot start Quillot. Reinstall the software.";
const char kMessage1002[] =
    "Image type not supported.\n\nImage requirements are: \n- at least 200 x 200 to 32767 x 32767 "
    "pixel images\n"
    "- RGB or Grayscale\n- Either 8 or 16 Bits/Channel";

// Returns every name except "." and "..". A folder that cannot be opened gives an empty set.
std::set<std::string> ListFolder(const std::string& folder) {
  std::set<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return names;
  while (dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  return names;
}

class ImageEditorPluginTest : public ::testing::Test {
 protected:
  // Points the registry's AppPath at the argument recorder, so starting the front end records its
  // arguments instead of running a real program.
  void SetUp() override {
    ASSERT_TRUE(host_.Loaded()) << "plug-in not loadable: " << QUILLOT_IMAGEEDITOR_PLUGIN;
    env_.SetAppPath(QUILLOT_ARGV_RECORDER);
  }
  void TearDown() override {
    // Every descriptor and reference the plug-in made or received is freed,
    // and every suite it acquired is released.
    EXPECT_EQ(host_.LiveObjects(), 0);
    // Acquires minus releases must balance to zero.
    EXPECT_EQ(host_.OutstandingSuites(), 0);
  }

  // Members are destroyed in reverse order: started_ first, then host_, then env_, which restores
  // the environment variables and removes the temporary folder last.
  PluginEnvironment env_;
  EditorTestHost host_{QUILLOT_IMAGEEDITOR_PLUGIN};
  StartedPrograms started_;  // the plug-in's front end is a child of this process
};

// Covers one full export, then a second export of the same title.
TEST_F(ImageEditorPluginTest, ExportsTiffMarksFolderAndStartsFrontEnd) {
  ASSERT_EQ(host_.DoIt(), kNoError);
  ASSERT_EQ(host_.Saves().size(), 1u);
  const auto& save = host_.Saves()[0];
  const std::string expected = env_.ExportsFolder() + "/Sunset.tif";
  EXPECT_EQ(save.path, expected);
  EXPECT_EQ(save.formatClass, kClassTIFF);
  // The plug-in must ask for all five options: LZW, interleaved channels, copy, lower-case
  // extension and flatten.
  EXPECT_TRUE(save.lzw && save.interleaved && save.copy && save.lowerCase && save.flatten);
  EXPECT_EQ(save.byteOrderType, kTypePlatform);
  EXPECT_EQ(save.byteOrder, kPlatformIBMPC);
  // 7 is the default document id, selected again after the export.
  EXPECT_EQ(host_.Selected(), std::vector<int32_t>{7});  // the previous document selected again
  EXPECT_THAT(host_.Messages(), IsEmpty());

  // The TIFF the host wrote for the played event.
  {
    // Reopens the file that Play wrote, to check the options actually reached the TIFF.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(expected.c_str(), "r"), TIFFClose);
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0, height = 0;
    uint16_t compression = 0, samples = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    EXPECT_EQ(samples, 3);
    // Little-endian because the requested byte order was kPlatformIBMPC.
    EXPECT_FALSE(TIFFIsBigEndian(tif.get()));
  }
  EXPECT_TRUE(PathExists(env_.Marker()));
  // The marker exists and is empty after an export.
  EXPECT_EQ(testsupport::ReadFile(env_.Marker()), "");

  // Waits for the started program so that its recorded arguments are complete before they are
  // read; the only argument is the exports folder.
  started_.WaitForAll();
  EXPECT_EQ(ReadRecordedArgs(env_.RecordFile()), std::vector<std::string>{env_.ExportsFolder()});

  // A second export of the same title takes the next free number; the
  // marker is truncated again.
  testsupport::WriteFile(env_.Marker(), "seen");
  // The marker was given content first, so this call must truncate it again.
  ASSERT_EQ(host_.DoIt(), kNoError);
  ASSERT_EQ(host_.Saves().size(), 2u);
  EXPECT_EQ(host_.Saves()[1].path, env_.ExportsFolder() + "/Sunset.1.tif");
  EXPECT_EQ(testsupport::ReadFile(env_.Marker()), "");
  // Only the marker and the two exports are present.
  EXPECT_EQ(ListFolder(env_.ExportsFolder()),
            (std::set<std::string>{".IsVizTemp", "Sunset.tif", "Sunset.1.tif"}));
}

// Each case breaks one requirement, for example width 199 below 200 or width 32768 above 32767.
// Gray plus alpha is refused, while RGB with 4 channels passes in AcceptsTheLimits.
TEST_F(ImageEditorPluginTest, RefusesUnsupportedDocumentsWithMessage1002) {
  const struct {
    const char* what;
    int32_t width, height, depth, channels;
    HostCode mode;
  } cases[] = {
      {"narrow", 199, 4000, 8, 3, kModeRGB},       {"low", 4000, 199, 8, 3, kModeRGB},
      {"wide", 32768, 300, 8, 3, kModeRGB},        {"32-bit", 300, 300, 32, 3, kModeRGB},
      {"1-bit", 300, 300, 1, 1, kModeGrayscale},   {"CMYK", 300, 300, 8, 4, kModeCMYK},
      {"RGB + 2 extra", 300, 300, 8, 5, kModeRGB}, {"gray + alpha", 300, 300, 8, 2, kModeGrayscale},
  };
  for (const auto& c : cases) {
    // A fresh host per case starts from the default document. LiveObjects still reads the shared
    // counters.
    EditorTestHost host(QUILLOT_IMAGEEDITOR_PLUGIN);
    host.document.width = c.width;
    host.document.height = c.height;
    host.document.depth = c.depth;
    host.document.channels = c.channels;
    host.document.mode = c.mode;
    // Refusal is not an error result; the plug-in only warns.
    EXPECT_EQ(host.DoIt(), kNoError) << c.what;
    EXPECT_TRUE(host.Saves().empty()) << c.what;
    EXPECT_EQ(host.Messages(), std::string("Quillot warning: ") + kMessage1002 + "\n") << c.what;
    // The original document is selected again even when nothing is exported.
    EXPECT_EQ(host.Selected(), std::vector<int32_t>{7}) << c.what;
    EXPECT_EQ(host.LiveObjects(), 0) << c.what;
  }
  // A refusal leaves no marker, starts no program and produces no record file.
  EXPECT_FALSE(PathExists(env_.Marker()));
  EXPECT_EQ(started_.WaitForAll(), 0);
  EXPECT_FALSE(PathExists(env_.RecordFile()));
}

// Boundary values that must pass: 200 x 200 at 16 bits, RGB with 4 channels, and width 32767.
TEST_F(ImageEditorPluginTest, AcceptsTheLimits) {
  const struct {
    int32_t width, height, depth, channels;
    HostCode mode;
  } cases[] = {{200, 200, 16, 1, kModeGrayscale},
               {200, 201, 8, 4, kModeRGB},
               {32767, 200, 8, 1, kModeGrayscale}};
  for (const auto& c : cases) {
    host_.document.width = c.width;
    host_.document.height = c.height;
    host_.document.depth = c.depth;
    host_.document.channels = c.channels;
    host_.document.mode = c.mode;
    EXPECT_EQ(host_.DoIt(), kNoError);
  }
  EXPECT_EQ(host_.Saves().size(), 3u);
  EXPECT_THAT(host_.Messages(), IsEmpty());
}

// A program path that is missing or names a folder must be detected before any export, so the
// exports folder is never even created.
TEST_F(ImageEditorPluginTest, FrontEndThatCannotStartStopsBeforeExporting) {
  // A removed program, and a path that names a folder.
  for (const std::string& appPath : {env_.Root() + "/removed/Quillot", env_.Root()}) {
    SCOPED_TRACE(appPath);
    host_.ClearMessages();
    env_.SetAppPath(appPath);
    // The plug-in reports kUserCanceled and prints the error form of the message.
    EXPECT_EQ(host_.DoIt(), kUserCanceled);
    EXPECT_EQ(host_.Messages(), std::string("Quillot error: ") + kMessage1000 + "\n");
    EXPECT_TRUE(host_.Saves().empty());
    EXPECT_FALSE(PathExists(env_.ExportsFolder()));
  }
}

TEST_F(ImageEditorPluginTest, MissingAppPathExportsThenWarns) {
  // An empty path removes the AppPath key. In that case the export still happens and only a
  // warning follows.
  env_.SetAppPath("");
  EXPECT_EQ(host_.DoIt(), kUserCanceled);
  EXPECT_EQ(host_.Saves().size(), 1u);
  EXPECT_TRUE(PathExists(env_.ExportsFolder() + "/Sunset.tif"));
  EXPECT_TRUE(PathExists(env_.Marker()));
  EXPECT_EQ(host_.Messages(), std::string("Quillot warning: ") + kMessage1000 + "\n");

  // A registry file that is not JSON reads as an empty registry.
  testsupport::WriteFile(env_.Root() + "/registry.json", "{not json");
  // A malformed registry still lets the export go ahead.
  EXPECT_EQ(host_.DoIt(), kUserCanceled);
  EXPECT_EQ(host_.Saves().size(), 2u);
}

// Trace for "../../escape": the leading '.' becomes '_', the second '.' is kept, each '/' becomes
// '_', giving "_._.._escape". Empty and unreadable titles both fall back to Untitled, so the
// second one takes .1. Quotes and semicolons are kept. Long titles are cut to 244 bytes.
TEST_F(ImageEditorPluginTest, TitlesNeverLeaveTheExportsFolder) {
  const std::string longTitle(3000, 'x');
  const struct {
    std::string title;
    bool readable;
    std::string expectedName;
  } cases[] = {
      {"../../escape", true, "_._.._escape.tif"},
      {".hidden", true, "_hidden.tif"},
      {"/etc/passwd", true, "_etc_passwd.tif"},
      {"a\\b", true, "a_b.tif"},
      {"Say \"cheese\"; rm -rf ~", true, "Say \"cheese\"; rm -rf ~.tif"},
      {"line\nbreak", true, "line_break.tif"},
      {"", true, "Untitled.tif"},
      {"ignored", false, "Untitled.1.tif"},
      {"Ωmega ü", true, "Ωmega ü.tif"},
      {longTitle, true, std::string(244, 'x') + ".tif"},
  };
  for (const auto& c : cases) {
    host_.document.title = c.title;
    host_.document.titleReadable = c.readable;
    ASSERT_EQ(host_.DoIt(), kNoError) << c.title;
    EXPECT_EQ(host_.Saves().back().path, env_.ExportsFolder() + "/" + c.expectedName);
    EXPECT_TRUE(PathExists(env_.ExportsFolder() + "/" + c.expectedName)) << c.expectedName;
  }
  // One file per case, plus the marker.
  EXPECT_EQ(ListFolder(env_.ExportsFolder()).size(), std::size(cases) + 1);  // + marker
  EXPECT_EQ(ListFolder(env_.Home()), std::set<std::string>{"Quillot ExportsFolder"});
  // Nothing may appear in the temporary root outside these names, which shows that no title
  // escaped the exports folder.
  const std::set<std::string> allowed = {"home dir ü", "registry.json", "recorded-args",
                                         "recorded-args.partial"};
  for (const auto& name : ListFolder(env_.Root())) EXPECT_EQ(allowed.count(name), 1u) << name;
  EXPECT_THAT(host_.Messages(), IsEmpty());
}

// Each failure on the way to an export produces the same warning while the call still reports
// kNoError.
TEST_F(ImageEditorPluginTest, FailuresOnTheWayWarnWithMessage1002) {
  // The exports folder is a file.
  testsupport::WriteFile(env_.ExportsFolder(), "not a folder");
  EXPECT_EQ(host_.DoIt(), kNoError);
  EXPECT_EQ(testsupport::ReadFile(env_.ExportsFolder()), "not a folder");
  EXPECT_TRUE(host_.Saves().empty());
  // Removes the file so the later steps can create the folder.
  std::remove(env_.ExportsFolder().c_str());

  // A property that cannot be read stops the export.
  host_.document.failingKey = kKeyWidth;
  EXPECT_EQ(host_.DoIt(), kNoError);
  EXPECT_TRUE(host_.Saves().empty());
  host_.document.failingKey = 0;

  // The host fails the save: the reserved name is given back.
  host_.failSave = true;
  EXPECT_EQ(host_.DoIt(), kNoError);
  EXPECT_EQ(host_.Saves().size(), 1u);
  EXPECT_FALSE(PathExists(host_.Saves()[0].path));
  EXPECT_FALSE(PathExists(env_.Marker()));

  const std::string warning = std::string("Quillot warning: ") + kMessage1002 + "\n";
  // One warning for each of the three failures.
  EXPECT_EQ(host_.Messages(), warning + warning + warning);
  EXPECT_EQ(started_.WaitForAll(), 0);
  EXPECT_FALSE(PathExists(env_.RecordFile()));
}

TEST_F(ImageEditorPluginTest, EntryPointDispatch) {
  // The about selector prints the plug-in's name and version to standard error.
  EXPECT_EQ(host_.Call(kCallerInterface, kSelectorAbout), kNoError);
  EXPECT_THAT(host_.Messages(), HasSubstr("Quillot: Quillot\nVersion 1.0\n"));
  EXPECT_TRUE(host_.Saves().empty());

  // Another caller or an unknown selector is ignored with kNoError. A missing message and missing
  // suites both give kParameterError.
  EXPECT_EQ(host_.Call("Some Other Host", kSelectorDoIt), kNoError);
  EXPECT_EQ(host_.Call(kCallerImageEditor, "Something"), kNoError);
  EXPECT_EQ(host_.Call(kCallerImageEditor, kSelectorDoIt, /*passMessage=*/false), kParameterError);
  EXPECT_TRUE(host_.Saves().empty());

  host_.offerSuites = false;
  EXPECT_EQ(host_.DoIt(), kParameterError);
  // Pins the numeric value of the constant.
  EXPECT_EQ(kParameterError, 1348563565);
  EXPECT_TRUE(host_.Saves().empty());
}

TEST_F(ImageEditorPluginTest, MessagesFollowTheUserLocale) {
  // An empty LC_ALL does not count, so LC_MESSAGES takes precedence over LANG and the message
  // comes out in German.
  ScopedEnv all("LC_ALL", "");
  ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  host_.document.mode = kModeCMYK;
  EXPECT_EQ(host_.DoIt(), kNoError);
  EXPECT_THAT(host_.Messages(), HasSubstr("Bildtyp wird nicht unterstützt."));
}

// Reads the descriptor the module exports; only the length of terminologyId is checked, not its
// value.
TEST_F(ImageEditorPluginTest, DescriptorResource) {
  const HostPluginDescriptor* d = host_.Descriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->kind, "automation");
  EXPECT_STREQ(d->name, "Quillot...");
  EXPECT_STREQ(d->category, "Corvane");
  EXPECT_EQ(d->versionMajor, 1u);
  EXPECT_EQ(d->versionMinor, 0u);
  EXPECT_STREQ(d->entryPoint, "AutoPluginMain");
  EXPECT_STREQ(d->enableInfo, "true");
  EXPECT_EQ(d->terminologyClass, FourCC("CVBS"));
  EXPECT_EQ(d->terminologyEvent, FourCC("CVBS"));
  EXPECT_EQ(std::string(d->terminologyId).size(), 36u);
  EXPECT_EQ(d->aboutDialogId, 16000u);
}

}  // namespace
