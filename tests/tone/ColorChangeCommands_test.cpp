// The colour-change commands through the real renderhost, on raw files that
// DecodeImage wrote from a real photograph, against Little CMS called
// directly.
//
// Tolerance of the reference comparisons: the engine runs the same Little
// CMS with the same profiles, intents and black-point flags, through an
// 8-bit buffer between the two steps of a proof, as the reference does. What
// may differ is how the transform is evaluated (the engine builds its
// transforms per row band, with or without the transform cache, and runs
// RGBA rows through an alpha-first transform), which moves a sample by at
// most one level per step. Hence a mean below 0.05 levels and a maximum of
// one level per step in the chain.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/tone/ColorChangeFixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace colortest {
namespace {

constexpr double kMeanTolerance = 0.05;

// Names in folder that are not in keep (leftover temporary files).
std::vector<std::string> Leftovers(const std::string& folder, const std::set<std::string>& keep) {
  // readdir also lists "." and "..", which are skipped. A folder that cannot be opened gives an
  // empty list.
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && keep.count(name) == 0) names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// Builds {JKEY_CONVERT_SRC_COLOR_LIST:[{JKEY_CONVERT_SRC_COLOR:c},...]}. The colours are doubles,
// so values outside 24 bits, such as -1, can be sent as the engine would receive them.
JsonParameter ColorList(const std::vector<double>& colors) {
  JsonParameter doc;
  std::vector<JsonParameter> list;
  for (double c : colors) {
    JsonParameter element;
    element.SetNumber(JKEY_CONVERT_SRC_COLOR, c);
    list.push_back(element);
  }
  doc.SetDocumentList(JKEY_CONVERT_SRC_COLOR_LIST, list);
  return doc;
}

// The reply's JKEY_CONVERT_DST_COLOR_INFO object maps each source colour, written as decimal text,
// to its converted colour. A reply without that object gives an empty map, which the tests catch
// by checking its size.
std::map<std::string, uint32_t> ColorMap(const JsonParameter& reply) {
  std::map<std::string, uint32_t> map;
  JsonParameter info;
  if (!reply.GetObject(JKEY_CONVERT_DST_COLOR_INFO, info)) return map;
  std::vector<std::string> keys;
  info.ListKeys(keys);
  // Lookups must use std::to_string of the source colour, for example 0x808080 gives the key
  // "8421504".
  for (const std::string& k : keys) map[k] = static_cast<uint32_t>(info.GetNumber(k));
  return map;
}

// Packs each 0xRRGGBB into four bytes A R G B with alpha 255, so single colours can go through
// ReferenceTransform like an image row. For example, 0x123456 becomes FF 12 34 56.
std::string ColorsAsArgb(const std::vector<uint32_t>& colors) {
  std::string argb;
  for (uint32_t c : colors) {
    argb.push_back(static_cast<char>(0xFF));
    argb.push_back(static_cast<char>((c >> 16) & 0xFF));
    argb.push_back(static_cast<char>((c >> 8) & 0xFF));
    argb.push_back(static_cast<char>(c & 0xFF));
  }
  return argb;
}

uint32_t ArgbColorAt(const std::string& argb, std::size_t i) {
  // Pixel i starts at byte i*4, and the alpha byte p[0] is skipped, so FF 12 34 56 reads back as
  // 0x123456.
  const auto* p = reinterpret_cast<const uint8_t*>(argb.data()) + i * 4;
  return (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

JsonParameter NeutralTONR() {
  JsonParameter tonr;
  tonr.SetNumber(JKEY_TONR_GAMMA, 180);  // every other setting neutral at 0
  return tonr;
}

// The display gamma table the monochrome preview ends with.
uint8_t DisplayGamma(uint8_t v) {
  if (v == 0 || v == 255) return v;
  // The level is raised to the power 9/11 and floored. For example, 128 gives 255 ×
  // (128/255)^(9/11) ≈ 145.09, so 145.
  return static_cast<uint8_t>(std::floor(std::pow(v / 255.0, 1.0 / (11.0 / 9.0)) * 255.0));
}

class ColorChangeCommands : public ColorChangeTest {};

TEST_F(ColorChangeCommands, GrayscaleCopiesTheGrayRawFile) {
  // The grayscale preview must be a byte-for-byte copy of the gray raw file that DecodeImage
  // wrote.
  JsonParameter doc = UpdateDoc(*plain_, Out("gray.raw"));
  const JsonParameter reply = Call("UpdateGrayscale", doc);
  EXPECT_EQ(Result(reply), 0u);
  EXPECT_EQ(reply.GetString(JKEY_DST_RAW_IMAGE_PATH), Out("gray.raw"));  // request echoed
  EXPECT_EQ(ReadFile(Out("gray.raw")), ReadFile(plain_->grayRaw));
}

// Display matching and soft proofing against Little CMS directly.
struct MatchCase {
  const char* name;
  const char* command;
  bool wide;            // the photograph with the embedded wide-gamut profile
  int directIntent;     // UpdateDirectColor
  const char* printer;  // UpdateCMM: fixture profile
  int intent;           // UpdateCMM
  int blackPoint;       // -1 absent, 0 false, 1 true
  int srgb;             // -1 absent, 0 false, 1 true
};

class MatchAgainstLittleCMS : public ColorChangeTest,
                              public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchAgainstLittleCMS, MatchesTheReference) {
  const MatchCase& c = GetParam();
  const Decoded& photo = c.wide ? *wide_ : *plain_;
  JsonParameter doc = UpdateDoc(photo, Out("out.raw"));
  // A flag is set only when the case gives 0 or 1, so -1 leaves the key out and tests the engine's
  // default.
  if (c.srgb >= 0) doc.SetBool(JKEY_SRGB_MATCHING, c.srgb == 1);
  if (c.blackPoint >= 0) doc.SetBool(JKEY_CM_BLACKPOINTREVISION, c.blackPoint == 1);
  // An absent sRGB flag is treated like false, so the reference uses the display profile with
  // relative colorimetric intent.
  const bool srgb = c.srgb == 1;
  const std::string screen = srgb ? SRGBProfile() : DisplayProfile();
  const int screenIntent = srgb ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;

  std::vector<RefStep> steps;
  if (std::string(c.command) == "UpdateDirectColor") {
    doc.SetNumber(JKEY_DIRECT_INTENT, c.directIntent);
    // The direct intent chooses the source profile the reference assumes: 1 is sRGB, 2 is Adobe
    // RGB, and any other value is the photograph's own profile.
    const std::string source = c.directIntent == 1   ? SRGBProfile()
                               : c.directIntent == 2 ? AdobeRGBProfile()
                                                     : photo.profile;
    steps.push_back({source, screen, screenIntent, false});
  } else {
    const std::string printer = Fixture(c.printer);
    doc.SetString(JKEY_CM_OUT_PROFILE_PATH, printer);
    doc.SetNumber(JKEY_CM_RENDERING_INTENT, c.intent);
    // Only the first proof step, photograph to printer, takes the case's black-point setting; the
    // screen step never does.
    steps.push_back({photo.profile, printer, IccIntent(c.intent), c.blackPoint == 1});
    // The printer's colours shown on screen: perceptual towards sRGB,
    // relative colorimetric towards the display.
    steps.push_back({printer, screen, screenIntent, false});
  }
  const JsonParameter reply = Call(c.command, doc);
  ASSERT_EQ(Result(reply), 0u) << c.name;
  // The reference runs the colour raw file through each step in order.
  const std::string expected = ReferenceTransform(ReadFile(photo.colorRaw), steps);
  ASSERT_FALSE(expected.empty());
  const Difference d = CompareRGB(ReadFile(Out("out.raw")), expected);
  EXPECT_LE(d.mean, kMeanTolerance) << c.name;
  // The maximum allowed is one level per step, so 1 for a direct preview and 2 for a two-step
  // proof.
  EXPECT_LE(d.max, static_cast<int>(steps.size())) << c.name;
}

// The cases cover the sRGB and black-point flags as absent, false and true, and printer intents 0,
// 2 and 3. Each case names its test through the lambda, for example
// Previews/MatchAgainstLittleCMS.MatchesTheReference/wide_to_display.
INSTANTIATE_TEST_SUITE_P(
    Previews, MatchAgainstLittleCMS,
    ::testing::Values(
        MatchCase{"wide_to_display", "UpdateDirectColor", true, 0, nullptr, 0, -1, -1},
        MatchCase{"wide_to_srgb", "UpdateDirectColor", true, 0, nullptr, 0, -1, 1},
        MatchCase{"plain_as_adobe_rgb", "UpdateDirectColor", false, 2, nullptr, 0, -1, 0},
        MatchCase{"plain_as_srgb", "UpdateDirectColor", false, 1, nullptr, 0, -1, -1},
        MatchCase{"wide_cmyk_perceptual_bpc", "UpdateCMM", true, 0,
                  "icc/printer_cmyk_swop_ghostscript.icc", 0, 1, -1},
        MatchCase{"plain_cmyk_relative_srgb", "UpdateCMM", false, 0,
                  "icc/printer_cmyk_swop_ghostscript.icc", 2, -1, 1},
        MatchCase{"wide_rgb_printer_absolute", "UpdateCMM", true, 0,
                  "icc/adobergb-compat_v2_ghostscript-a98.icc", 3, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorChangeCommands, TONRNeutralSettingsGiveTheDisplayGammaOfGray) {
  JsonParameter doc = UpdateDoc(*plain_, Out("tonr.raw"));
  doc.SetDocument(JKEY_TONR_VALUE, NeutralTONR());
  ASSERT_EQ(Result(Call("UpdateTONR", doc)), 0u);
  const std::string gray = ReadFile(plain_->grayRaw);
  const std::string out = ReadFile(Out("tonr.raw"));
  ASSERT_EQ(out.size(), gray.size());
  std::size_t wrong = 0;
  // Every byte is compared, alpha included, because DisplayGamma keeps 255. A neutral setting must
  // therefore give R, G and B each equal to the gamma of the gray.
  for (std::size_t i = 0; i < gray.size(); ++i)
    wrong += static_cast<uint8_t>(out[i]) != DisplayGamma(static_cast<uint8_t>(gray[i]));
  EXPECT_EQ(wrong, 0u);
}

TEST_F(ColorChangeCommands, TONRPreviewAndSingleColoursAgree) {
  // A toned setting: every gray level of the preview must come out as the
  // single-colour command converts that gray.
  JsonParameter tonr;
  tonr.SetNumber(JKEY_TONR_CIRCLE_X, 60);
  tonr.SetNumber(JKEY_TONR_CIRCLE_Y, -30);
  tonr.SetNumber(JKEY_TONR_CONTRAST, 10);
  tonr.SetNumber(JKEY_TONR_GAMMA, 200);
  JsonParameter doc = UpdateDoc(*plain_, Out("toned.raw"));
  doc.SetDocument(JKEY_TONR_VALUE, tonr);
  ASSERT_EQ(Result(Call("UpdateTONR", doc)), 0u);

  const std::string gray = ReadFile(plain_->grayRaw);
  std::set<int> levels;
  // Only byte 1 of each 4-byte pixel, the first colour byte after alpha, is read to collect the
  // distinct gray levels.
  for (std::size_t i = 1; i < gray.size(); i += 4) levels.insert(static_cast<uint8_t>(gray[i]));
  std::vector<double> colors;
  // The level is repeated in all three channels, so 128 becomes 0x808080.
  for (int g : levels) colors.push_back(g * 0x010101);
  JsonParameter request = ColorList(colors);
  request.SetDocument(JKEY_TONR_VALUE, tonr);
  const JsonParameter reply = Call("GetAppliedTONRColor", request);
  ASSERT_EQ(Result(reply), 0u);
  const auto map = ColorMap(reply);
  // There must be one map entry per distinct level; a missing level would also make map.at below
  // throw.
  ASSERT_EQ(map.size(), levels.size());

  const std::string out = ReadFile(Out("toned.raw"));
  ASSERT_EQ(out.size(), gray.size());
  std::size_t wrong = 0;
  bool toned = false;
  for (std::size_t p = 0; p < gray.size() / 4; ++p) {
    const int g = static_cast<uint8_t>(gray[p * 4 + 1]);
    const uint32_t got = ArgbColorAt(out, p);
    wrong += got != map.at(std::to_string(g * 0x010101));
    // The preview counts as toned once any pixel's red differs from its blue.
    toned |= ((got >> 16) & 0xFF) != (got & 0xFF);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(toned) << "the toning point should tint the preview";
}

TEST_F(ColorChangeCommands, VibrantFallsBackToPlainMatchingOutsideTheEnhancedTypes) {
  // The printer's resource description sits in vexStrage beside the folder
  // of the EXIF document.
  const std::string driverData = work_->file("vexStrage");
  mkdir(driverData.c_str(), 0755);
  // The printer list gives Studio A ink set 7, and the description file's name joins that printer
  // ID with ink set 7. The description holds only a version.
  WriteFile(
      driverData + "/PrinterListCache.json",
      R"({"PrinterList":[{"PrinterID":"Studio A","DisplayName":"Studio A","InkSetID":7}],"DefaultPrinter":0})");
  WriteFile(driverData + "/QEN_Studio A_IK_7.json", R"({"Version":"10"})");

  JsonParameter doc = UpdateDoc(*wide_, Out("vivid.raw"));
  doc.SetString(JKEY_PRINTER_QUEUE_NAME, "Studio A");
  doc.SetString(JKEY_ORIGINAL_IMAGE_PATH, work_->file("wide.jpg"));
  doc.SetNumber(JKEY_PAGE_COLOR_TYPE, 3);
  ASSERT_EQ(Result(Call("UpdateVibrant", doc)), 0u);
  const std::string expected =
      ReferenceTransform(ReadFile(wide_->colorRaw),
                         {{wide_->profile, DisplayProfile(), INTENT_RELATIVE_COLORIMETRIC}});
  const Difference plain = CompareRGB(ReadFile(Out("vivid.raw")), expected);
  EXPECT_LE(plain.mean, kMeanTolerance);
  EXPECT_LE(plain.max, 1);

  // Colour type 4 enhances before matching from the working space: the
  // result is a different, still photographic, image.
  doc.SetNumber(JKEY_PAGE_COLOR_TYPE, 4);
  ASSERT_EQ(Result(Call("UpdateVibrant", doc)), 0u);
  const Difference enhanced = CompareRGB(ReadFile(Out("vivid.raw")), expected);
  // The mean difference must be more than one level, so the image changed, and under 40, so it is
  // still the same photograph.
  EXPECT_GT(enhanced.mean, 1.0);
  EXPECT_LT(enhanced.mean, 40.0);

  // Colour types 1 and 2 preview the gray raw file.
  doc.SetNumber(JKEY_PAGE_COLOR_TYPE, 1);
  ASSERT_EQ(Result(Call("UpdateVibrant", doc)), 0u);
  const std::string gray = ReadFile(Out("vivid.raw"));
  ASSERT_EQ(gray.size(), ReadFile(wide_->grayRaw).size());
  // Every 97th pixel is sampled, and its first and third colour bytes must agree within 3 levels,
  // so the image is near neutral.
  for (std::size_t i = 0; i < gray.size(); i += 4 * 97)
    EXPECT_NEAR(static_cast<uint8_t>(gray[i + 1]), static_cast<uint8_t>(gray[i + 3]), 3);
}

TEST_F(ColorChangeCommands, GrayScaleColoursAndTheirNames) {
  // -1 is the colour 0xFFFFFF read unsigned; a colour listed twice keeps
  // its first result; the reply carries nothing but the map.
  const JsonParameter reply =
      Call("GetAppliedGrayScale", ColorList({16711680, 255, 16711680, -1, 0x1000000 + 0x808080}));
  EXPECT_EQ(Result(reply), 0u);
  const auto map = ColorMap(reply);
  EXPECT_EQ(map.at("16711680"), 5000268u);
  EXPECT_EQ(map.at("255"), 1842204u);
  EXPECT_EQ(map.at("-1"), 0xFFFFFFu);
  // The key keeps the full value 0x1808080 (25198720), while the result keeps only its low 24
  // bits.
  EXPECT_EQ(map.at(std::to_string(0x1808080)), 0x808080u);
  EXPECT_EQ(map.size(), 4u);
  std::vector<std::string> keys;
  reply.ListKeys(keys);
  // The comparison depends on the order ListKeys returns. The source list and other request keys
  // must not be echoed.
  EXPECT_EQ(keys, (std::vector<std::string>{JKEY_CONVERT_DST_COLOR_INFO, "RESULT_KEY"}));
}

TEST_F(ColorChangeCommands, EmptyListsAndUnparsableElements) {
  JsonParameter empty = ColorList({});
  const JsonParameter gray = Call("GetAppliedGrayScale", empty);
  EXPECT_EQ(Result(gray), 0u);
  // The grayscale command succeeds on an empty list and still returns an empty map object.
  EXPECT_TRUE(gray.IsObject(JKEY_CONVERT_DST_COLOR_INFO));
  EXPECT_TRUE(ColorMap(gray).empty());

  empty.SetDocument(JKEY_TONR_VALUE, NeutralTONR());
  const JsonParameter tonr = Call("GetAppliedTONRColor", empty);
  // The TONR command fails on the same empty list but still carries the empty map object.
  EXPECT_EQ(Result(tonr), kColorMatchingFailed);
  EXPECT_TRUE(tonr.IsObject(JKEY_CONVERT_DST_COLOR_INFO));
  EXPECT_TRUE(ColorMap(tonr).empty());

  // An element that is not a document fails and the request is echoed.
  JsonParameter bad;
  // The second list element, 7, is a number rather than a document.
  bad.Parse(R"({"JKEY_CONVERT_SRC_COLOR_LIST":[{"JKEY_CONVERT_SRC_COLOR":255},7],"Marker":1})");
  for (const char* command :
       {"GetAppliedGrayScale", "GetAppliedMatchingColor", "GetAppliedVibrantColor"}) {
    const JsonParameter reply = Call(command, bad);
    EXPECT_EQ(Result(reply), kColorMatchingFailed) << command;
    // Marker coming back shows that the failing request is echoed.
    EXPECT_EQ(reply.GetNumber("Marker"), 1) << command;
    EXPECT_FALSE(reply.Has(JKEY_CONVERT_DST_COLOR_INFO)) << command;
  }
}

TEST_F(ColorChangeCommands, TONRSingleColoursIgnoreTheDocumentsImageSize) {
  JsonParameter request = ColorList({0x000000, 0x808080, 0xFF0000});
  request.SetDocument(JKEY_TONR_VALUE, NeutralTONR());
  request.SetNumber(JKEY_RAW_IMAGE_WIDTH, 4000);  // must not be taken as the 1 x 1 size
  request.SetNumber(JKEY_RAW_IMAGE_HEIGHT, 3000);
  const JsonParameter reply = Call("GetAppliedTONRColor", request);
  ASSERT_EQ(Result(reply), 0u);
  const auto map = ColorMap(reply);
  EXPECT_EQ(map.at("0"), 0u);
  // A neutral setting takes 0x808080 through DisplayGamma(128), which is 145, to 0x919191.
  EXPECT_EQ(map.at(std::to_string(0x808080)), DisplayGamma(128) * 0x010101u);
  // The test expects red to become gray level 76 before the same gamma is applied.
  EXPECT_EQ(map.at(std::to_string(0xFF0000)), DisplayGamma(76) * 0x010101u);
}

// Single colours: 64 colours as the GetApplied commands receive them.
std::vector<uint32_t> SixtyFourColors() {
  // The channels are R = 37i, G = 91i+13 (both mod 256) and B = 255-4i. For example, i = 1 gives
  // 0x2568FB. B alone differs for each i, so all 64 colours are distinct and give 64 map keys.
  std::vector<uint32_t> colors;
  for (uint32_t i = 0; i < 64; ++i)
    colors.push_back(((i * 37) & 0xFF) << 16 | ((i * 91 + 13) & 0xFF) << 8 |
                     ((255 - i * 4) & 0xFF));
  return colors;
}

struct SingleColorCase {
  const char* name;
  const char* command;
  const char* printer;  // fixture profile; null for display matching
  int intent;
  int directIntent;  // -1 absent
  int srgb;          // -1 absent
};

class SingleColorsAgainstLittleCMS : public ColorChangeTest,
                                     public ::testing::WithParamInterface<SingleColorCase> {};

TEST_P(SingleColorsAgainstLittleCMS, MatchTheReference) {
  const SingleColorCase& c = GetParam();
  const std::vector<uint32_t> colors = SixtyFourColors();
  JsonParameter request = ColorList(std::vector<double>(colors.begin(), colors.end()));
  if (c.srgb >= 0) request.SetBool(JKEY_SRGB_MATCHING, c.srgb == 1);
  if (c.directIntent >= 0) request.SetNumber(JKEY_DIRECT_INTENT, c.directIntent);
  const bool srgb = c.srgb == 1;
  const std::string screen = srgb ? SRGBProfile() : DisplayProfile();
  const int screenIntent = srgb ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
  std::vector<RefStep> steps;
  // A printer case is a proof: sRGB colours go to the printer profile, then the printer's colours
  // go to the screen.
  if (c.printer != nullptr) {
    request.SetString(JKEY_CM_OUT_PROFILE_PATH, Fixture(c.printer));
    request.SetNumber(JKEY_CM_RENDERING_INTENT, c.intent);
    steps.push_back({SRGBProfile(), Fixture(c.printer), IccIntent(c.intent), false});
    steps.push_back({Fixture(c.printer), screen, screenIntent, false});
  } else {
    // The colours are sRGB unless the direct intent says Adobe RGB.
    const bool adobe = std::string(c.command) == "GetAppliedMatchingColor" && c.directIntent == 2;
    steps.push_back({adobe ? AdobeRGBProfile() : SRGBProfile(), screen, screenIntent, false});
  }
  const JsonParameter reply = Call(c.command, request);
  ASSERT_EQ(Result(reply), 0u);
  const auto map = ColorMap(reply);
  ASSERT_EQ(map.size(), colors.size());
  const std::string expected = ReferenceTransform(ColorsAsArgb(colors), steps);
  std::vector<uint32_t> got;
  // The results are collected in the order of colors so that they line up pixel for pixel with the
  // reference.
  for (uint32_t color : colors) got.push_back(map.at(std::to_string(color)));
  const Difference d = CompareRGB(ColorsAsArgb(got), expected);
  // Only the per-sample maximum is checked, at one level per step.
  EXPECT_LE(d.max, static_cast<int>(steps.size())) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Colors, SingleColorsAgainstLittleCMS,
    ::testing::Values(
        SingleColorCase{"display_from_srgb", "GetAppliedMatchingColor", nullptr, 0, 1, -1},
        SingleColorCase{"display_from_adobe_rgb", "GetAppliedMatchingColor", nullptr, 0, 2, -1},
        SingleColorCase{"proof_cmyk", "GetAppliedMatchingColor",
                        "icc/printer_cmyk_swop_ghostscript.icc", 2, -1, 1},
        SingleColorCase{"vibrant_display", "GetAppliedVibrantColor", nullptr, 0, 2, -1},
        SingleColorCase{"vibrant_srgb", "GetAppliedVibrantColor", nullptr, 0, -1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad input: each case names a command and spoils one thing of a request
// that otherwise succeeds. The command answers the code, the previous
// destination file survives, no temporary file is left, and the engine
// keeps serving.
struct BadInput {
  std::string name;
  const char* command;
  uint32_t code;
  // spoil changes one thing in the working request, and may write files into the case's own
  // scratch folder.
  std::function<void(JsonParameter& doc, const std::string& scratch)> spoil;
};

// A negative delta drops that many bytes from the end, and a positive one appends zero bytes. For
// example, -1 leaves a file one byte short and 4 adds one ARGB pixel. A negative delta must not
// exceed the file's size.
void CopyTruncated(const std::string& from, const std::string& to, long delta) {
  std::string bytes = ReadFile(from);
  if (delta < 0)
    bytes.resize(bytes.size() - static_cast<std::size_t>(-delta));
  else
    bytes.append(static_cast<std::size_t>(delta), '\0');
  WriteFile(to, bytes);
}

class BadInputs : public ColorChangeTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, FailWithTheCodeAndLeaveTheDestination) {
  const BadInput& c = GetParam();
  // Each case gets its own scratch folder, named after the case, so no two cases share files.
  const std::string scratch = work_->file("bad-" + c.name);
  mkdir(scratch.c_str(), 0755);
  const std::string destination = Out("previous.raw");
  // The known content "previous" shows whether a failing command overwrote the destination.
  WriteFile(destination, "previous");

  // A request that works as it stands.
  const std::string driverData = work_->file("vexStrage");
  mkdir(driverData.c_str(), 0755);
  // All three printers use ink set 2. Studio B has a valid description, Studio T's description is
  // cut off mid-text, and Studio R's names a resource file that does not exist.
  WriteFile(driverData + "/PrinterListCache.json",
            R"({"PrinterList":[{"PrinterID":"Studio B","InkSetID":2},)"
            R"({"PrinterID":"Studio T","InkSetID":2},{"PrinterID":"Studio R","InkSetID":2}]})");
  WriteFile(driverData + "/QEN_Studio B_IK_2.json", R"({"Version":"12"})");
  WriteFile(driverData + "/QEN_Studio T_IK_2.json", R"({"ResourcePath":"/x/y.bin","Vers)");
  WriteFile(driverData + "/QEN_Studio R_IK_2.json",
            R"({"ResourcePath":")" + driverData + R"(/missing.bin","Version":"12"})");
  // The request carries every key any Update or GetApplied command reads, so each command succeeds
  // before spoil runs.
  JsonParameter doc = UpdateDoc(*wide_, destination);
  doc.SetString(JKEY_CM_OUT_PROFILE_PATH, Fixture("icc/printer_cmyk_swop_ghostscript.icc"));
  doc.SetNumber(JKEY_CM_RENDERING_INTENT, 0);
  doc.SetNumber(JKEY_DIRECT_INTENT, 0);
  doc.SetNumber(JKEY_PAGE_COLOR_TYPE, 4);
  doc.SetString(JKEY_PRINTER_QUEUE_NAME, "Studio B");
  doc.SetString(JKEY_ORIGINAL_IMAGE_PATH, work_->file("wide.jpg"));
  doc.SetDocument(JKEY_TONR_VALUE, NeutralTONR());
  c.spoil(doc, scratch);
  // Marker is set after spoil so that no spoil can remove it.
  doc.SetNumber("Marker", 7);

  const JsonParameter reply = Call(c.command, doc);
  EXPECT_EQ(Result(reply), c.code) << c.name;
  EXPECT_EQ(reply.GetNumber("Marker"), 7) << c.name;  // the request is echoed
  const std::string kept = doc.GetString(JKEY_DST_RAW_IMAGE_PATH);
  // The destination is checked only when the spoil left it in place; the folder cases send output
  // elsewhere.
  if (kept == destination) {
    EXPECT_EQ(ReadFile(destination), "previous") << c.name;
  }
  // The output folder must hold nothing but previous.raw, so no temporary file was left.
  EXPECT_EQ(Leftovers(out_->path(), {"previous.raw"}), std::vector<std::string>()) << c.name;
  // A simple request must still succeed afterwards, which shows the engine kept serving.
  EXPECT_EQ(Result(Call("GetAppliedGrayScale", ColorList({255}))), 0u) << c.name;
}

const char* const kUpdateCommands[] = {"UpdateGrayscale", "UpdateTONR", "UpdateDirectColor",
                                       "UpdateCMM", "UpdateVibrant"};

std::vector<BadInput> BadInputCases() {
  std::vector<BadInput> cases;
  const auto add = [&cases](const std::string& name, const char* command, uint32_t code,
                            auto spoil) {
    cases.push_back({name, command, code, spoil});
  };
  // The raw file itself, for every Update command.
  for (const char* command : kUpdateCommands) {
    const std::string prefix = command;
    // The gray commands read the gray raw file and the others the colour raw file, so each case
    // spoils the path its command actually reads.
    const char* source = prefix == "UpdateGrayscale" || prefix == "UpdateTONR"
                             ? JKEY_GRAY_RAW_IMAGE_PATH
                             : JKEY_COLOR_RAW_IMAGE_PATH;
    add(prefix + "_missing_raw", command, kColorMatchingFailed,
        [source](JsonParameter& d, const std::string& s) { d.SetString(source, s + "/none.raw"); });
    add(prefix + "_short_raw", command, kColorMatchingFailed,
        [source](JsonParameter& d, const std::string& s) {
          // The source path is read before it is replaced, so the copy starts from the valid raw
          // file.
          CopyTruncated(d.GetString(source), s + "/short.raw", -1);
          d.SetString(source, s + "/short.raw");
        });
    add(prefix + "_long_raw", command, kColorMatchingFailed,
        [source](JsonParameter& d, const std::string& s) {
          CopyTruncated(d.GetString(source), s + "/long.raw", 4);
          d.SetString(source, s + "/long.raw");
        });
    add(prefix + "_zero_width", command, kColorMatchingFailed,
        [](JsonParameter& d, const std::string&) { d.SetNumber(JKEY_RAW_IMAGE_WIDTH, 0); });
    add(prefix + "_overflowing_size", command, kColorMatchingFailed,
        [](JsonParameter& d, const std::string&) {
          // 65536 × 65536 is 4,294,967,296 pixels, which does not fit in 32 bits, and four times
          // that in bytes.
          d.SetNumber(JKEY_RAW_IMAGE_WIDTH, 65536);
          d.SetNumber(JKEY_RAW_IMAGE_HEIGHT, 65536);
        });
    add(prefix + "_missing_folder", command, kColorMatchingFailed,
        [](JsonParameter& d, const std::string& s) {
          d.SetString(JKEY_DST_RAW_IMAGE_PATH, s + "/no/such/folder/out.raw");
        });
    // The destination is set to the scratch folder itself, so the output path names an existing
    // directory.
    add(prefix + "_destination_is_a_folder", command, kColorMatchingFailed,
        [](JsonParameter& d, const std::string& s) { d.SetString(JKEY_DST_RAW_IMAGE_PATH, s); });
  }
  for (const char* command : {"UpdateDirectColor", "UpdateCMM", "UpdateVibrant"}) {
    add(std::string(command) + "_missing_exif", command, kColorMatchingFailed,
        [](JsonParameter& d, const std::string& s) {
          d.SetString(JKEY_EXIF_JSON_PATH, s + "/none.json");
        });
    add(std::string(command) + "_exif_not_json", command, kColorMatchingFailed,
        [](JsonParameter& d, const std::string& s) {
          // The EXIF path points to bytes that are not JSON.
          WriteFile(s + "/exif.json", "\x89PNG");
          d.SetString(JKEY_EXIF_JSON_PATH, s + "/exif.json");
        });
    // The enhanced preview reads the profile for its primaries before any
    // file is resolved, which is a failed enhancement.
    const uint32_t unopenable =
        std::string(command) == "UpdateVibrant" ? kColorMatchingFailed : kProfileMissing;
    add(std::string(command) + "_photograph_profile_missing", command, unopenable,
        [](JsonParameter& d, const std::string& s) {
          // The EXIF document names a photograph profile that does not exist.
          WriteFile(s + "/exif.json", "{\"JKEY_EXIF_PROFILE_PATH\":\"" + s + "/gone.icc\"}");
          d.SetString(JKEY_EXIF_JSON_PATH, s + "/exif.json");
        });
  }
  add("UpdateCMM_printer_profile_missing", "UpdateCMM", kProfileMissing,
      [](JsonParameter& d, const std::string& s) {
        // A printer profile path that cannot be opened gives kProfileMissing, while a removed key
        // below gives kColorMatchingFailed.
        d.SetString(JKEY_CM_OUT_PROFILE_PATH, s + "/p.icc");
      });
  add("UpdateCMM_no_printer_profile", "UpdateCMM", kColorMatchingFailed,
      [](JsonParameter& d, const std::string&) { d.Remove(JKEY_CM_OUT_PROFILE_PATH); });
  add("UpdateTONR_no_settings", "UpdateTONR", kColorMatchingFailed,
      [](JsonParameter& d, const std::string&) { d.Remove(JKEY_TONR_VALUE); });
  // Colour type 6 is one the command rejects, unlike types 1 to 4 used above.
  add("UpdateVibrant_color_type_6", "UpdateVibrant", kColorMatchingFailed,
      [](JsonParameter& d, const std::string&) { d.SetNumber(JKEY_PAGE_COLOR_TYPE, 6); });
  add("UpdateVibrant_unlisted_printer", "UpdateVibrant", kColorMatchingFailed,
      [](JsonParameter& d, const std::string&) {
        // Studio Z is not in the printer list.
        d.SetString(JKEY_PRINTER_QUEUE_NAME, "Studio Z");
      });
  add("UpdateVibrant_truncated_description", "UpdateVibrant", kColorMatchingFailed,
      [](JsonParameter& d, const std::string&) {
        d.SetString(JKEY_PRINTER_QUEUE_NAME, "Studio T");
      });
  add("UpdateVibrant_resource_file_missing", "UpdateVibrant", kColorMatchingFailed,
      [](JsonParameter& d, const std::string&) {
        d.SetString(JKEY_PRINTER_QUEUE_NAME, "Studio R");
      });
  add("GetAppliedMatchingColor_printer_profile_missing", "GetAppliedMatchingColor", kProfileMissing,
      [](JsonParameter& d, const std::string& s) {
        d.SetString(JKEY_CM_OUT_PROFILE_PATH, s + "/p.icc");
        // The array is copied out of a one-colour ColorList document and stored in the request.
        // The request then has a valid list, and only the printer profile is wrong.
        JsonParameter list = ColorList({255});
        JsonParameter copy;
        list.GetArray(JKEY_CONVERT_SRC_COLOR_LIST, copy);
        d.SetDocument(JKEY_CONVERT_SRC_COLOR_LIST, copy);
      });
  return cases;
}

// The case list is built once when the suite is instantiated. Names stay unique because each
// carries its command as a prefix.
INSTANTIATE_TEST_SUITE_P(Requests, BadInputs, ::testing::ValuesIn(BadInputCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace colortest
