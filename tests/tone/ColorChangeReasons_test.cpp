// Every way a colour-change command (and the profile list) fails comes with
// one line on standard error (QUILLOT_LOG=1) that names its code and what
// failed: the key, the file, the profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"
#include "tests/image/EngineReasons.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TestSupport.h"

namespace {

// Codes SaysWhy expects in the logged line: kProfile for the printer-profile case and both
// profile-list cases, kMatching for every other case.
constexpr uint32_t kMatching = 0x4000000;
constexpr uint32_t kProfile = 0x8000000;

TEST(ColorChangeReasons, EveryFailureSaysWhatFailed) {
  // Every file the cases name lives under this temporary directory, and the paths that must not
  // exist ("none.json", "printer.icc", "no/dir/") are never created in it.
  testsupport::TempDir dir;
  // An 8 x 8 photograph as DecodeImage leaves it: raw files and an EXIF
  // document without a profile (sRGB).
  const std::string raw = dir.file("photo.raw");
  // 8 x 8 pixels at 4 bytes each is 256 bytes, the size the wrong-size case compares against.
  testsupport::WriteFile(raw, std::string(8 * 8 * 4, '\x80'));
  const std::string exif = dir.file("exif.json");
  testsupport::WriteFile(exif, R"({"JKEY_EXIF_PROFILE_PATH":""})");
  // Builds a complete request for the 8 x 8 images; each case starts from a fresh copy and breaks
  // exactly one thing, so the logged reason has to point at that one thing. The UpdateTONR case
  // passes 2 and the UpdateVibrant cases pass 4 as the page colour type.
  const auto update = [&](int colorType = 0) {
    JsonParameter doc;
    doc.SetString(JKEY_COLOR_RAW_IMAGE_PATH, raw);
    doc.SetString(JKEY_GRAY_RAW_IMAGE_PATH, raw);
    doc.SetNumber(JKEY_RAW_IMAGE_WIDTH, 8);
    doc.SetNumber(JKEY_RAW_IMAGE_HEIGHT, 8);
    doc.SetString(JKEY_EXIF_JSON_PATH, exif);
    doc.SetNumber(JKEY_PAGE_COLOR_TYPE, colorType);
    doc.SetString(JKEY_DST_RAW_IMAGE_PATH, dir.file("out.raw"));
    return doc;
  };

  // name labels failures through SCOPED_TRACE, command is the engine call to make, and the code
  // and every string in words must appear in the single logged line.
  struct Case {
    const char* name;
    const char* command;
    JsonParameter doc;
    uint32_t code;
    std::vector<std::string> words;
  };
  std::vector<Case> cases;
  JsonParameter noGray = update();
  noGray.Remove(JKEY_GRAY_RAW_IMAGE_PATH);
  cases.push_back({"no raw file named",
                   "UpdateGrayscale",
                   noGray,
                   kMatching,
                   {"JKEY_GRAY_RAW_IMAGE_PATH is missing"}});
  JsonParameter wrongSize = update();
  // Width 9 with height 8 asks for 9 * 8 * 4 = 288 bytes, while the raw file written above holds 8
  // * 8 * 4 = 256.
  wrongSize.SetNumber(JKEY_RAW_IMAGE_WIDTH, 9);
  cases.push_back({"raw file of another size",
                   "UpdateGrayscale",
                   wrongSize,
                   kMatching,
                   {raw, "holds 256 bytes", "not the 288"}});
  JsonParameter noFolder = update();
  // The folder "no/dir" is never created, so the output file cannot be opened there; the expected
  // folder path keeps its trailing slash.
  noFolder.SetString(JKEY_DST_RAW_IMAGE_PATH, dir.file("no/dir/out.raw"));
  cases.push_back({"destination folder missing",
                   "UpdateGrayscale",
                   noFolder,
                   kMatching,
                   {"cannot create a file in the folder", dir.file("no/dir/")}});
  // update() never sets JKEY_TONR_VALUE, so the reason has to name that key.
  cases.push_back({"no TONR settings", "UpdateTONR", update(2), kMatching, {"JKEY_TONR_VALUE"}});
  JsonParameter noExif = update();
  noExif.SetString(JKEY_EXIF_JSON_PATH, dir.file("none.json"));
  cases.push_back({"EXIF document missing",
                   "UpdateDirectColor",
                   noExif,
                   kMatching,
                   {"EXIF document", dir.file("none.json"), "No such file"}});
  JsonParameter noPrinter = update();
  // printer.icc is never written, so reading the profile fails with kProfile rather than
  // kMatching.
  noPrinter.SetString(JKEY_CM_OUT_PROFILE_PATH, dir.file("printer.icc"));
  noPrinter.SetNumber(JKEY_CM_RENDERING_INTENT, 0);
  cases.push_back({"printer profile missing",
                   "UpdateCMM",
                   noPrinter,
                   kProfile,
                   {"profile", dir.file("printer.icc"), "cannot be read"}});
  cases.push_back({"enhanced preview without a profile",
                   "UpdateVibrant",
                   update(4),
                   kMatching,
                   {"names no profile", exif}});
  // A real sRGB profile and an EXIF document pointing at it let UpdateVibrant get past the profile
  // check; it then fails on the enhancement description for the queue, and the reason must quote
  // 'Studio A4' and "vexStrage".
  const std::string profile = dir.file("photo.icc");
  const std::vector<uint8_t> srgb = testsupport::icc::SRGBProfile("sRGB IEC61966-2.1");
  testsupport::WriteFile(profile, std::string(srgb.begin(), srgb.end()));
  const std::string exifWithProfile = dir.file("exif-icc.json");
  testsupport::WriteFile(exifWithProfile, R"({"JKEY_EXIF_PROFILE_PATH":")" + profile + R"("})");
  JsonParameter vibrant = update(4);
  vibrant.SetString(JKEY_EXIF_JSON_PATH, exifWithProfile);
  vibrant.SetString(JKEY_PRINTER_QUEUE_NAME, "Studio A4");
  cases.push_back({"no enhancement description",
                   "UpdateVibrant",
                   vibrant,
                   kMatching,
                   {"enhancement description", "'Studio A4'", "vexStrage"}});
  JsonParameter badList;
  // A document holding only the colour list, whose single element is the number 7; the reason must
  // name the list key.
  badList.Parse(R"({"JKEY_CONVERT_SRC_COLOR_LIST":[7]})");
  cases.push_back({"colour list element",
                   "GetAppliedGrayScale",
                   badList,
                   kMatching,
                   {"JKEY_CONVERT_SRC_COLOR_LIST"}});
  // An empty document gives no list file path at all.
  cases.push_back({"profile list without a file",
                   "CreateProfileList",
                   JsonParameter(),
                   kProfile,
                   {"JKEY_ICC_LIST_FILE_PATH"}});
  JsonParameter listFile;
  listFile.SetString(JKEY_ICC_LIST_FILE_PATH, dir.file("no/dir/list.json"));
  cases.push_back({"profile list unwritable",
                   "CreateProfileList",
                   listFile,
                   kProfile,
                   {"cannot write the profile list", dir.file("no/dir/list.json")}});

  // One engine serves every case; SaysWhy checks each returned result against the expected code
  // and words.
  reasontest::LoggingEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(reasontest::SaysWhy(engine.Call(c.command, c.doc), c.code, c.words));
  }
}

}  // namespace
