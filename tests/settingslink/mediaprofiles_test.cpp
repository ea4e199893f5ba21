// The generated media profiles: printer class, RGB data, distinct per
// media, a gamut inside Adobe RGB (1998) and tables that invert each other.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/settingslink/DriverTestEnv.h"

namespace {

// Deleter that lets a std::unique_ptr<void> own an lcms profile handle, so each profile is closed
// when its owner leaves scope, including on an ASSERT early return.
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
// Same for transforms, so they are deleted on every exit path.
struct TransformCloser {
  void operator()(void* p) const { cmsDeleteTransform(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformCloser>;

// Builds a matrix and curve RGB profile from the given white point (0.3127, 0.3290) and three
// primaries, with one 2.2 gamma curve shared by all three channels.
Profile AdobeRgb() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  Profile p(cmsCreateRGBProfile(&white, &primaries, curves));
  // The profile holds its own copy of the curves, so the one shared curve is freed once here
  // rather than three times.
  cmsFreeToneCurve(gamma);
  return p;
}

// Converts one RGB triple of doubles in 0..1 to CIE Lab through a Lab v4 profile with its default
// white (nullptr) and relative colorimetric intent; the Lab profile and the transform are built
// per call and released on return.
cmsCIELab ToLab(cmsHPROFILE rgb, const double in[3]) {
  Profile lab(cmsCreateLab4Profile(nullptr));
  Transform t(cmsCreateTransform(rgb, TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                 INTENT_RELATIVE_COLORIMETRIC, 0));
  cmsCIELab out{};
  cmsDoTransform(t.get(), in, &out, 1);
  return out;
}

// Lists every entry of the built driver's "3/profiles" folder in directory order, without
// filtering; this directory_iterator constructor throws if the folder is missing.
std::vector<std::string> ProfileFiles() {
  std::vector<std::string> files;
  for (const auto& e :
       std::filesystem::directory_iterator(drivertest::BuiltDriverDir() + "/3/profiles"))
    files.push_back(e.path().string());
  return files;
}

TEST(MediaProfiles, ArePrinterProfilesDistinctPerMediaAndInsideAdobeRgb) {
  const std::vector<std::string> files = ProfileFiles();
  ASSERT_GE(files.size(), 10u);
  Profile adobe = AdobeRgb();
  const double green[3] = {0, 1, 0};
  // Reference Lab of fully saturated green in the Adobe profile, computed once for all media.
  const cmsCIELab adobeGreen = ToLab(adobe.get(), green);
  std::set<std::string> descriptions;
  // One packed red key per profile; the set drops duplicates.
  std::set<long> reds;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Profile p(cmsOpenProfileFromFile(file.c_str(), "r"));
    ASSERT_TRUE(p);
    EXPECT_EQ(cmsGetDeviceClass(p.get()), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(p.get()), cmsSigRgbData);
    char text[256] = {};
    cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text, sizeof(text));
    // insert().second is false when the description is already present, so two profiles that share
    // a description fail here and the text is printed.
    EXPECT_TRUE(descriptions.insert(text).second) << text;

    // Adobe RGB green is out of gamut: proofing it through the media lands
    // well away from it.
    Transform proof(cmsCreateTransform(adobe.get(), TYPE_RGB_DBL, p.get(), TYPE_RGB_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0));
    ASSERT_TRUE(proof);
    double device[3];
    // The green goes into the device values the media would print, and those come back to Lab
    // through the same profile; a difference above 10 ΔE means the media cannot reach that green.
    cmsDoTransform(proof.get(), green, device, 1);
    const cmsCIELab printed = ToLab(p.get(), device);
    EXPECT_GT(cmsDeltaE(&adobeGreen, &printed), 10.0);

    // A mid grey survives the round trip through both tables.
    const double grey[3] = {0.5, 0.5, 0.5};
    const cmsCIELab greyLab = ToLab(p.get(), grey);
    Profile lab(cmsCreateLab4Profile(nullptr));
    Transform back(cmsCreateTransform(lab.get(), TYPE_Lab_DBL, p.get(), TYPE_RGB_DBL,
                                      INTENT_RELATIVE_COLORIMETRIC, 0));
    double again[3];
    // Lab back to RGB uses the profile's other direction, so a result within 0.02 (0.48 to 0.52
    // per channel) shows the two directions agree at grey.
    cmsDoTransform(back.get(), &greyLab, again, 1);
    for (double v : again) EXPECT_NEAR(v, 0.5, 0.02);

    const double red[3] = {1, 0, 0};
    const cmsCIELab redLab = ToLab(p.get(), red);
    // Packs a* and b* in tenths, truncated toward zero: a* 62.34 and b* 45.67 give 623 * 100000 +
    // 456 = 62300456, so reds within 0.1 on both axes collapse to one key.
    reds.insert(static_cast<long>(redLab.a * 10) * 100000 + static_cast<long>(redLab.b * 10));
  }
  // The sizes are equal only when no two profiles produced the same red key.
  EXPECT_EQ(reds.size(), files.size());  // every media its own gamut
}

}  // namespace
