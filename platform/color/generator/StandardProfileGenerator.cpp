// Writes the engine's standard RGB profiles (sRGB and Adobe RGB (1998)
// primaries) into the folder named by the only argument.
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/color/StandardProfiles.h"

namespace {

// Stores the text as a one-entry en-US multi-localized string under the tag; the string is freed
// whether or not the write succeeded.
bool SetText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  if (mlu == nullptr) return false;
  bool ok = cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
  cmsMLUfree(mlu);
  return ok;
}

// Version 2 profiles, so the description is a textDescription tag that
// every reader understands.
bool Finish(cmsHPROFILE profile, const char* description, const std::string& path) {
  // Takes ownership of the profile: once it is not null, it is closed on every path. Because the
  // && chain stops at the first failed tag or save, the remaining steps are skipped.
  if (profile == nullptr) return false;
  cmsSetProfileVersion(profile, 2.1);
  cmsSetDeviceClass(profile, cmsSigDisplayClass);
  bool ok = SetText(profile, cmsSigProfileDescriptionTag, description) &&
            SetText(profile, cmsSigCopyrightTag, "No copyright, use freely") &&
            cmsSaveProfileToFile(profile, path.c_str());
  cmsCloseProfile(profile);
  return ok;
}

// Builds the profile from the D65 white point, the three primaries and one gamma curve of 563/256
// = 2.19921875 shared by red, green and blue; returns null when the curve cannot be built.
cmsHPROFILE CreateAdobeRGB() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {
      {0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  if (gamma == nullptr) return nullptr;
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return profile;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  std::error_code ec;
  // A folder that cannot be created is not reported here; the save below then fails and the
  // program exits with status 1.
  std::filesystem::create_directories(dir, ec);
  using namespace platform::color;
  // The sRGB file is written first, and when it fails the Adobe RGB file is not attempted. Exit
  // status is 2 for wrong usage and 1 for a failed write.
  if (!Finish(cmsCreate_sRGBProfile(), kSRGBDescription, dir + "/" + kSRGBProfileFile) ||
      !Finish(CreateAdobeRGB(), kAdobeRGBDescription, dir + "/" + kAdobeRGBProfileFile)) {
    std::fprintf(stderr, "cannot write the standard profiles into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
