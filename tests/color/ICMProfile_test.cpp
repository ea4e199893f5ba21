/*
 * Tests ICMProfile's reading of ICC profiles: the description text from memory or from a file,
 * naming a standard profile by its exact description, colorant primaries scaled to integers, and
 * the listing of installed profiles. Most inputs are built in memory with the IccBuilder helpers
 * and written into a TempDir. The ProfileListing fixture points QUILLOT_COLOR_DIR at that folder,
 * so ListProfiles and GetStandardProfilePath see only the files each test adds. Later tests change
 * QUILLOT_DATA_DIR and QUILLOT_DISPLAY_PROFILE with ScopedEnv to check which file stands in when
 * nothing is installed. A last table checks the real profiles of the shared fixtures.
 */
#include "engine/color/ICMProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/IccProfiles.h"
#include "tests/support/SharedFixtures.h"
#include "tests/support/TestSupport.h"

using namespace testsupport::icc;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Lets every case pass a vector; an empty vector goes in as a null pointer with size zero, which
// the "empty buffer" case expects to fail.
std::string Describe(const std::vector<uint8_t>& bytes, bool* ok) {
  std::string text;
  *ok = ICMProfile().GetProfileDescriptionFromMemory(bytes.empty() ? nullptr : bytes.data(),
                                                     bytes.size(), text);
  return text;
}

// Builds a profile whose one added tag is the given desc body, so a case changes only how the
// description is encoded.
std::vector<uint8_t> WithDesc(std::vector<uint8_t> tag) {
  return IccBuilder().Tag("desc", std::move(tag)).Build();
}

}  // namespace

TEST(ProfileDescription, ReadsEachTagKindAndRejectsBrokenOnes) {
  std::vector<uint8_t> twoLanguages =
      WithDesc(MlucDescription({{"de", u"Farbprofil \u00e4"}, {"en", u"Colour profile"}}));
  // A record length of 5 bytes covers two UTF-16 code units and half of a third; the expected "Ab"
  // shows that only whole units are read.
  std::vector<uint8_t> oddLength = WithDesc(MlucDescription({{"en", u"Abc"}}, 5));
  // A 400-byte record runs past the end of its tag, so the read must fail rather than copy bytes
  // beyond it.
  std::vector<uint8_t> pastEnd = WithDesc(MlucDescription({{"en", u"Abc"}}, 400));
  // The length of 6 bytes would fit, but the record offset of 5000 points outside the tag.
  std::vector<uint8_t> offsetPastEnd = WithDesc(MlucDescription({{"en", u"Abc"}}, 6, 5000));
  std::vector<uint8_t> surrogatePair = WithDesc(MlucDescription({{"en", u"x\U0001F600"}}));
  std::vector<uint8_t> latin1 = WithDesc(TextDescription("Caf\xe9"));
  // The tag table gives desc an offset of 60000 and a size of 100, which lie beyond the bytes of
  // the built file.
  std::vector<uint8_t> outside = IccBuilder().RawTag("desc", 60000, 100).Build();
  std::vector<uint8_t> noDesc = IccBuilder().Tag("rXYZ", XyzTag(0.4, 0.2, 0.01)).Build();
  std::vector<uint8_t> good = DescribedProfile("Plain text");
  // 100 bytes is less than the 128-byte ICC header, so the profile is cut inside its header.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 100);
  std::vector<uint8_t> badMagic = good;
  // Byte 36 begins the header's profile file signature; changing one byte there makes the buffer
  // no profile.
  badMagic[36] = 'x';

  // ok is the expected return value; text is compared only for cases expected to succeed.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    std::string text;
  } cases[] = {
      {"textDescription", good, true, "Plain text"},
      {"mluc takes the first record, whatever its language", twoLanguages, true,
       "Farbprofil \xc3\xa4"},
      {"odd record length takes whole code units", oddLength, true, "Ab"},
      {"surrogate pair", surrogatePair, true, "x\xf0\x9f\x98\x80"},
      {"non-UTF-8 text is read as Latin-1", latin1, true, "Caf\xc3\xa9"},
      {"mluc record longer than the tag", pastEnd, false, ""},
      {"mluc record offset past the tag", offsetPastEnd, false, ""},
      {"desc tag outside the file", outside, false, ""},
      {"no desc tag", noDesc, false, ""},
      {"truncated header", truncated, false, ""},
      {"not a profile", badMagic, false, ""},
      {"empty buffer", {}, false, ""},
  };
  // Each row's name is streamed into the failure message so a failing row can be found in the
  // table.
  for (const Case& c : cases) {
    bool ok = false;
    std::string text = Describe(c.bytes, &ok);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
}

// The file path must give the same text as the memory path; a missing file and a zero-byte file
// both make the call return false.
TEST(ProfileDescription, FromFileMatchesFromMemoryAndFailsForMissingFiles) {
  TempDir dir;
  std::string path = WriteProfile(dir, "a.icc", SRGBProfile("From file"));
  std::string text;
  ASSERT_TRUE(ICMProfile().GetProfileDescription(path, text));
  EXPECT_EQ(text, "From file");
  EXPECT_FALSE(ICMProfile().GetProfileDescription(dir.file("missing.icc"), text));
  EXPECT_FALSE(ICMProfile().GetProfileDescription(WriteProfile(dir, "empty.icc", {}), text));
}

// Only an exact, case-sensitive match of the whole description names a standard kind: a trailing
// space, a lowercase variant or a longer text containing the name all give kStandardProfileOther.
TEST(ProfileIdentification, ByWholeDescriptionText) {
  TempDir dir;
  struct Case {
    std::string description;
    StandardProfileKind kind;
  } cases[] = {
      {"sRGB IEC61966-2.1", kStandardProfileSRGB},
      {"Adobe RGB (1998)", kStandardProfileAdobeRGB},
      {"Generic RGB Profile", kStandardProfileGenericRGB},
      {"Compatible with Adobe RGB (1998)", kStandardProfileOther},
      {"sRGB IEC61966-2.1 ", kStandardProfileOther},
      {"srgb iec61966-2.1", kStandardProfileOther},
  };
  // n gives each profile its own file name: 0.icc, 1.icc and so on.
  int n = 0;
  for (const Case& c : cases) {
    std::string path =
        WriteProfile(dir, std::to_string(n++) + ".icc", DescribedProfile(c.description));
    // kind starts as Unreadable so the test shows that the call overwrites it.
    StandardProfileKind kind = kStandardProfileUnreadable;
    ASSERT_TRUE(ICMProfile().IdentifyStandardProfile(path, kind)) << c.description;
    EXPECT_EQ(kind, c.kind) << c.description;
  }
  // Starting from SRGB shows that a missing file resets kind to Unreadable while the call still
  // returns true: an unreadable file is a result, not a failure.
  StandardProfileKind kind = kStandardProfileSRGB;
  EXPECT_TRUE(ICMProfile().IdentifyStandardProfile(dir.file("missing.icc"), kind));
  EXPECT_EQ(kind, kStandardProfileUnreadable);
  EXPECT_TRUE(ICMProfile().IdentifyStandardProfile(WriteProfile(dir, "zero.icc", {}), kind));
  EXPECT_EQ(kind, kStandardProfileUnreadable);
  // Opens, but the description cannot be read.
  std::string noDesc =
      WriteProfile(dir, "nodesc.icc", IccBuilder().RawTag("desc", 9000, 40).Build());
  // Unlike the missing and empty files, a profile that opens but whose desc tag points past its
  // end makes the call itself return false.
  EXPECT_FALSE(ICMProfile().IdentifyStandardProfile(noDesc, kind));
}

// Primaries come from rXYZ, gXYZ and bXYZ, scaled by 10000, rounded and clamped to 0..10000: red X
// 0.43607 gives 4361, green Z 0.09708 gives 971, red Y -0.2 clamps to 0 and green Y 1.5 clamps to
// 10000.
TEST(ProfilePrimaries, ScalesRoundsAndClamps) {
  TempDir dir;
  std::vector<uint8_t> bytes = IccBuilder()
                                   .Tag("rXYZ", XyzTag(0.43607, -0.2, 0.0139))
                                   .Tag("gXYZ", XyzTag(0.38515, 1.5, 0.09708))
                                   .Tag("bXYZ", XyzTag(0.14307, 0.06061, 0.71410))
                                   .Build();
  std::string path = WriteProfile(dir, "p.icc", bytes);
  ProfilePrimaries p{};
  ASSERT_TRUE(ICMProfile().GetProfilePrimaries(path, p));
  // The nine values are laid out as an X row, then a Y row, then a Z row, each row holding red,
  // green and blue.
  EXPECT_EQ(p, (ProfilePrimaries{4361, 3851, 1431, 0, 10000, 606, 139, 971, 7141}));
  ProfilePrimaries fromMemory{};
  // The memory path must give the same nine values as the file path.
  ASSERT_TRUE(ICMProfile().GetProfilePrimariesFromMemory(bytes.data(), bytes.size(), fromMemory));
  EXPECT_EQ(fromMemory, p);

  // With red and green present but no bXYZ tag, no primaries are returned.
  std::string noBlue = WriteProfile(
      dir, "nb.icc",
      IccBuilder().Tag("rXYZ", XyzTag(0.4, 0.2, 0)).Tag("gXYZ", XyzTag(0.4, 0.7, 0.1)).Build());
  // A 12-byte bXYZ body is shorter than an XYZ tag's signature, reserved bytes and three
  // fixed-point numbers, so it is rejected.
  std::string shortTag = WriteProfile(dir, "st.icc",
                                      IccBuilder()
                                          .Tag("rXYZ", XyzTag(0.4, 0.2, 0))
                                          .Tag("gXYZ", XyzTag(0.4, 0.7, 0.1))
                                          .Tag("bXYZ", std::vector<uint8_t>(12, 1))
                                          .Build());
  EXPECT_FALSE(ICMProfile().GetProfilePrimaries(noBlue, p));
  EXPECT_FALSE(ICMProfile().GetProfilePrimaries(shortTag, p));
  // An empty path and a null buffer of size zero both return false.
  EXPECT_FALSE(ICMProfile().GetProfilePrimaries("", p));
  EXPECT_FALSE(ICMProfile().GetProfilePrimariesFromMemory(nullptr, 0, p));
}

// Each test gets its own temporary folder. colorDir_ is declared after dir_, so it is built from a
// folder that already exists and restores QUILLOT_COLOR_DIR before that folder is removed.
class ProfileListing : public ::testing::Test {
 protected:
  // Creates any subfolders first so that nested paths such as sub/deeper/a-display.icc can be
  // added.
  void Add(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = std::filesystem::path(dir_.path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFile(path.string(), AsString(bytes));
  }
  // ListProfiles is expected to succeed even when the folder is empty or missing; the entries are
  // returned for the test to inspect.
  std::vector<ProfileEntry> List() {
    std::vector<ProfileEntry> entries;
    EXPECT_TRUE(ICMProfile().ListProfiles(entries));
    return entries;
  }
  TempDir dir_;
  ScopedEnv colorDir_{"QUILLOT_COLOR_DIR", dir_.path()};
};

// Only RGB profiles of display (mntr) or output (prtr) class are listed. Subfolders are searched,
// and entries are sorted by the bytes of the file name alone: B-upper, then a-display from
// sub/deeper, then b-printer. Scanner, abstract, CMYK, corrupt, empty, no-description and
// non-profile files are left out.
TEST_F(ProfileListing, ListsRgbDisplayAndOutputProfilesByFileName) {
  Add("b-printer.icc", DescribedProfile("Printer", "prtr"));
  Add("sub/deeper/a-display.icc", DescribedProfile("Display", "mntr"));
  Add("c-input.icc", DescribedProfile("Scanner", "scnr"));
  Add("d-abstract.icc", DescribedProfile("Abstract", "abst"));
  Add("e-cmyk.icc", DescribedProfile("CMYK printer", "prtr", "CMYK"));
  std::vector<uint8_t> corrupt = DescribedProfile("Corrupt");
  corrupt.resize(90);
  Add("f-corrupt.icc", corrupt);
  Add("g-empty.icc", {});
  Add("h-nodesc.icc", IccBuilder("mntr").RawTag("desc", 5000, 30).Build());
  Add("readme.txt", std::vector<uint8_t>(300, 'x'));
  Add("B-upper.icc", DescribedProfile("Upper case sorts first", "mntr"));
  // The profile would qualify, but its file name is not valid UTF-8, so it is skipped.
  Add("i-latin1-\xe9.icc", DescribedProfile("Name is not UTF-8", "mntr"));

  std::vector<ProfileEntry> entries = List();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].description, "Upper case sorts first");
  EXPECT_EQ(entries[1].description, "Display");
  // path holds the full path, so a nested file keeps its folders.
  EXPECT_EQ(entries[1].path, dir_.path() + "/sub/deeper/a-display.icc");
  EXPECT_EQ(entries[2].description, "Printer");
}

// Descriptions are cut to at most 259 bytes without splitting a UTF-8 character: 300 'd' become
// 259, while 258 'a' followed by a two-byte character would end at byte 260, so that character is
// dropped as well.
TEST_F(ProfileListing, CutsLongDescriptionsAtACharacterAndKeepsDuplicates) {
  Add("1.icc", DescribedProfile(std::string(300, 'd')));
  // 258 ASCII bytes then a two-byte character straddling the limit.
  Add("2.icc", WithDesc(MlucDescription({{"en", std::u16string(258, u'a') + u"\u00e9z"}})));
  Add("3.icc", DescribedProfile("Same"));
  Add("4.icc", DescribedProfile("Same"));
  std::vector<ProfileEntry> entries = List();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].description, std::string(259, 'd'));
  EXPECT_EQ(entries[1].description, std::string(258, 'a'));
  EXPECT_EQ(entries[2].description, "Same");
  EXPECT_EQ(entries[3].description, "Same");
  // Equal descriptions are both kept because they come from different files.
  EXPECT_NE(entries[2].path, entries[3].path);
}

// The fixture's folder starts empty; then a folder that does not exist is set, and List must still
// succeed and return nothing.
TEST_F(ProfileListing, EmptyOrMissingFolderGivesAnEmptyList) {
  EXPECT_TRUE(List().empty());
  ScopedEnv missing("QUILLOT_COLOR_DIR", dir_.file("does-not-exist"));
  EXPECT_TRUE(List().empty());
}

// Every tenth file (indices ending in 9) is cut to 140 bytes and dropped, which leaves 4500 of
// 5000. The zero-padded names keep file-name order equal to index order, so the last file kept is
// p04998.
TEST_F(ProfileListing, FiveThousandProfilesWithBrokenOnesAmongThem) {
  std::vector<uint8_t> good = DescribedProfile("Many");
  std::vector<uint8_t> broken(good.begin(), good.begin() + 140);
  for (int i = 0; i < 5000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.icc", i);
    Add(name, i % 10 == 9 ? broken : good);
  }
  std::vector<ProfileEntry> entries = List();
  ASSERT_EQ(entries.size(), 4500u);
  EXPECT_EQ(entries.front().path, dir_.path() + "/p00000.icc");
  EXPECT_EQ(entries.back().path, dir_.path() + "/p04998.icc");
}

// When several files share a standard description, the first by file name wins, so m- comes before
// z-. The Generic kind is found even on a printer-class profile. Other, Unreadable and the
// out-of-range value 9 all return false.
TEST_F(ProfileListing, StandardPathTakesTheFirstFileNameWithTheDescription) {
  Add("z-adobe.icc", DescribedProfile("Adobe RGB (1998)"));
  Add("m-adobe.icc", DescribedProfile("Adobe RGB (1998)"));
  Add("generic.icc", DescribedProfile("Generic RGB Profile", "prtr"));
  Add("srgb.icc", DescribedProfile("sRGB IEC61966-2.1"));
  std::string path;
  ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileAdobeRGB, path));
  EXPECT_EQ(path, dir_.path() + "/m-adobe.icc");
  ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileGenericRGB, path));
  EXPECT_EQ(path, dir_.path() + "/generic.icc");
  ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileSRGB, path));
  EXPECT_EQ(path, dir_.path() + "/srgb.icc");
  EXPECT_FALSE(ICMProfile().GetStandardProfilePath(kStandardProfileOther, path));
  EXPECT_FALSE(ICMProfile().GetStandardProfilePath(kStandardProfileUnreadable, path));
  EXPECT_FALSE(ICMProfile().GetStandardProfilePath(static_cast<StandardProfileKind>(9), path));

  // LoadStandardProfile returns the bytes of the same file that GetStandardProfilePath chose.
  ProfileBytes bytes;
  ASSERT_TRUE(ICMProfile().LoadStandardProfile(kStandardProfileAdobeRGB, bytes));
  EXPECT_EQ(AsString(bytes), testsupport::ReadFile(dir_.path() + "/m-adobe.icc"));
}

// With an empty color folder, the SRGB and kStandardProfileAdobeRGB kinds fall back to files under
// QUILLOT_DATA_DIR/profiles, which read and identify as their own kind; GenericRGB has no such
// file.
TEST_F(ProfileListing, EngineProfilesStandInWhenNoneIsInstalled) {
  // The test environment points QUILLOT_DATA_DIR at the build tree's data.
  const char* data = std::getenv("QUILLOT_DATA_DIR");
  ASSERT_NE(data, nullptr);
  struct Case {
    StandardProfileKind kind;
    const char* description;
  } cases[] = {{kStandardProfileSRGB, "sRGB IEC61966-2.1"},
               {kStandardProfileAdobeRGB, "Adobe RGB (1998)"}};
  for (const Case& c : cases) {
    std::string path, description;
    ASSERT_TRUE(ICMProfile().GetStandardProfilePath(c.kind, path));
    // rfind at position 0 checks that the path starts with the data folder's profiles directory.
    EXPECT_EQ(path.rfind(std::string(data) + "/profiles/", 0), 0u) << path;
    ASSERT_TRUE(ICMProfile().GetProfileDescription(path, description));
    EXPECT_EQ(description, c.description);
    StandardProfileKind kind = kStandardProfileOther;
    ASSERT_TRUE(ICMProfile().IdentifyStandardProfile(path, kind));
    EXPECT_EQ(kind, c.kind);
  }
  std::string path;
  EXPECT_FALSE(ICMProfile().GetStandardProfilePath(kStandardProfileGenericRGB, path));

  ProfilePrimaries adobe{};
  ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileAdobeRGB, path));
  ASSERT_TRUE(ICMProfile().GetProfilePrimaries(path, adobe));
  // D50-adapted colorants of the Adobe RGB (1998) primaries.
  const ProfilePrimaries expected{6097, 2053, 1492, 3111, 6257, 632, 195, 609, 7446};
  // Each of the nine values may be up to 3 units, on the 1/10000 scale, away from the expected
  // one.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(adobe[i], expected[i], 3) << i;

  {
    // Unset, the data folder beside the program or else the build tree's is used.
    ScopedEnv unset("QUILLOT_DATA_DIR", "");
    // Even with the variable set empty, a path is found, and it must exist on disk.
    ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileSRGB, path));
    EXPECT_TRUE(testsupport::PathExists(path));
  }
  // Without the engine's data nothing stands in.
  TempDir emptyData;
  // An empty data folder leaves no profile in either place, so both lookups and the load fail.
  ScopedEnv noData("QUILLOT_DATA_DIR", emptyData.path());
  EXPECT_FALSE(ICMProfile().GetStandardProfilePath(kStandardProfileSRGB, path));
  EXPECT_FALSE(ICMProfile().GetStandardProfilePath(kStandardProfileAdobeRGB, path));
  ProfileBytes bytes;
  EXPECT_FALSE(ICMProfile().LoadStandardProfile(kStandardProfileSRGB, bytes));
}

// DISPLAY is emptied so the display profile depends only on QUILLOT_DISPLAY_PROFILE. That value is
// returned as given, without the file being opened. When it is empty, the display kind falls back
// to a profile whose description is sRGB IEC61966-2.1.
TEST_F(ProfileListing, DisplayProfileFromSettingElseStandardSRGB) {
  ScopedEnv noDisplay("DISPLAY", "");
  std::string path;
  {
    ScopedEnv display("QUILLOT_DISPLAY_PROFILE", "/some/where/display.icc");
    ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileDisplay, path));
    EXPECT_EQ(path, "/some/where/display.icc");
  }
  ScopedEnv display("QUILLOT_DISPLAY_PROFILE", "");
  ASSERT_TRUE(ICMProfile().GetStandardProfilePath(kStandardProfileDisplay, path));
  std::string description;
  ASSERT_TRUE(ICMProfile().GetProfileDescription(path, description));
  EXPECT_EQ(description, "sRGB IEC61966-2.1");
}

// Every real-world profile of the shared fixtures with what the engine reads
// from it. None is named like a standard profile, so all identify as "other"
// (the Adobe RGB compatible ones included); profiles without colorant tags
// (Lab, gray, CMYK, YCbCr and LUT-only RGB) have no primaries.
TEST(ProfileFixtures, EachRealFileReadsAsExpected) {
  struct Expected {
    const char* file;
    const char* description;
    bool primaries;
  };
  const Expected table[] = {
      {"broken/icc/corrupt-dict_real-display.icc", "HSD121PHW1", true},
      {"icc/abstract_lab-identity_v4_elle.icc", "Lab identity built-in", false},
      {"icc/adobergb-compat_v2_ghostscript-a98.icc", "Artifex Software A98 ICC Profile ", true},
      {"icc/adobergb-compat_v4_colord_mluc30.icc", "Compatible with Adobe RGB (1998)", true},
      {"icc/clayrgb_v4_elle.icc", "ClayRGB-elle-V4-srgbtrc.icc", true},
      {"icc/display_crayons_v4_mluc2.icc", "Crayon Colours", true},
      {"icc/display_real_huey-lenovo-t61_v3.icc", "Huey, LENOVO - 6464Y1H - 15\" (2009-12-23)",
       true},
      {"icc/ecirgb-v2_v4_colord.icc", "eciRGB v2", true},
      {"icc/gray_v2_icc-profiles-free.icc", "Gray", false},
      {"icc/input_camera_sigma-sd14_matrix.icm", "CoCa", true},
      {"icc/lstar-rgb_v2.icc", "Lstar-RGB.icc", true},
      {"icc/printer_cmyk_chemical-proof_krita.icm", "Chemical proof", false},
      {"icc/printer_cmyk_swop_ghostscript.icc", "Artifex CMYK SWOP Profile", false},
      {"icc/printer_gray-to-k_v4_ghostscript.icc", "Artifex PS CMYK Profile", false},
      {"icc/prophoto_v4_colord.icc", "ProPhoto RGB", true},
      {"icc/rec2100-pq_v4_krita.icc",
       "High Dynamic Range UHDTV Wide Color Gamut Display (Rec. 2020) - SMPTE ST 2084 PQ EOTF",
       false},
      {"icc/rt-srgb_v2_rawtherapee.icc", "RTv2_sRGB", true},
      {"icc/srgb-linear_v4_krita25.icc", "krita-2.5, lcms sRGB built-in with linear gamma TRC",
       true},
      {"icc/srgb_v2_elle.icc", "sRGB-elle-V2-srgbtrc.icc", true},
      {"icc/srgb_v2_icc-profiles-free.icc", "sRGB", true},
      {"icc/srgb_v4_colord.icc", "sRGB", true},
      {"icc/swapped-red-green_v4_colord.icc", "Swapped Red and Green", true},
      {"icc/ycbcr_bt709_v4_krita.icc", "ITU-R BT.709-6 YCbCr ICC V4 profile", false},
  };
  const std::string root = testsupport::SharedFixturesDir();
  QUILLOT_NEED_SHARED_FIXTURES(root + "/icc");

  // A new fixture gets its row: every file of the folders is in the table.
  std::set<std::string> listed;
  for (const Expected& row : table) listed.insert(row.file);
  for (const char* sub : {"icc", "broken/icc"}) {
    std::error_code ec;
    // With the error_code overload, a missing subfolder does not throw; it gives an end iterator
    // and the loop does nothing.
    for (const auto& e : std::filesystem::directory_iterator(root + "/" + sub, ec)) {
      // Names are built as "sub/file" so they match the table's keys.
      const std::string name = std::string(sub) + "/" + e.path().filename().string();
      EXPECT_EQ(listed.count(name), 1u) << name << " has no expected result";
    }
  }

  for (const Expected& row : table) {
    // Every failure below is tagged with the fixture file it came from.
    SCOPED_TRACE(row.file);
    const std::string path = root + "/" + row.file;
    ICMProfile icm;
    std::string description;
    EXPECT_TRUE(icm.GetProfileDescription(path, description));
    EXPECT_EQ(description, row.description);
    StandardProfileKind kind = kStandardProfileUnreadable;
    EXPECT_TRUE(icm.IdentifyStandardProfile(path, kind));
    // Even profiles that read well must identify as Other, because no description matches a
    // standard one exactly.
    EXPECT_EQ(kind, kStandardProfileOther);
    ProfilePrimaries primaries{};
    EXPECT_EQ(icm.GetProfilePrimaries(path, primaries), row.primaries);
  }

  // The colorants are read in red, green, blue order whatever the tag order:
  // the swapped profile's red is sRGB's green and the other way round.
  ProfilePrimaries srgb{}, swapped{};
  ASSERT_TRUE(ICMProfile().GetProfilePrimaries(root + "/icc/srgb_v4_colord.icc", srgb));
  ASSERT_TRUE(
      ICMProfile().GetProfilePrimaries(root + "/icc/swapped-red-green_v4_colord.icc", swapped));
  // One row per X, Y, Z, one column per red, green, blue colorant.
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(swapped[3 * row], srgb[3 * row + 1], 3) << row;
    EXPECT_NEAR(swapped[3 * row + 1], srgb[3 * row], 3) << row;
    // Blue keeps its column in both profiles.
    EXPECT_NEAR(swapped[3 * row + 2], srgb[3 * row + 2], 3) << row;
  }
}
