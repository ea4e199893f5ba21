// ICC profiles made by the tests: working profiles made with Little CMS
// (sRGB, wide-gamut RGB, gray) and a byte-level builder for profiles with
// chosen, possibly malformed, headers and tags. Every test folder that needs a
// profile fixture makes it here.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport::icc {

// Builds a profile byte by byte: a version 2.1 header of the given class and
// colour space, a tag table and the tag data. Tags may be given an explicit
// (bogus) offset and size instead of data.
class IccBuilder {
 public:
  explicit IccBuilder(const char (&deviceClass)[5] = "mntr", const char (&colorSpace)[5] = "RGB ");

  IccBuilder& Tag(const char (&sig)[5], std::vector<uint8_t> data);
  IccBuilder& RawTag(const char (&sig)[5], uint32_t offset, uint32_t size);
  std::vector<uint8_t> Build() const;

 private:
  struct TagData {
    uint32_t sig;
    std::vector<uint8_t> data;
    uint32_t offset, size;
  };
  uint32_t class_, space_;
  std::vector<TagData> tags_;
};

// textDescriptionType with the given ASCII text.
std::vector<uint8_t> TextDescription(const std::string& text);

// multiLocalizedUnicodeType with one record per (language, UTF-16 text);
// the first record's length and offset can be overridden.
std::vector<uint8_t> MlucDescription(
    const std::vector<std::pair<std::string, std::u16string>>& records, int64_t firstLength = -1,
    int64_t firstOffset = -1);

// XYZType with one colorant in s15Fixed16.
std::vector<uint8_t> XyzTag(double x, double y, double z);

// A byte-built profile of the given class and colour space described by text
// (no colour tags: it names a profile but cannot transform).
std::vector<uint8_t> DescribedProfile(const std::string& text, const char (&cls)[5] = "mntr",
                                      const char (&space)[5] = "RGB ");

// The bytes of a Little CMS profile, which is closed; empty when profile is
// null or cannot be saved.
std::vector<uint8_t> SaveProfile(cmsHPROFILE profile);

// Replaces the profile's description tag.
void SetDescription(cmsHPROFILE profile, const std::string& text);

// A working sRGB profile with the given description.
std::vector<uint8_t> SRGBProfile(const std::string& description = "test sRGB");

// A working matrix-shaper profile with Adobe RGB (1998) primaries, gamma 2.2.
std::vector<uint8_t> WideRGBProfile(const std::string& description = "test wide RGB");

// Adobe RGB (1998) from the colour space's definition: D65 white, its
// primaries, gamma 563/256.
std::vector<uint8_t> AdobeRGB1998Profile(const std::string& description = "test Adobe RGB");

// A much wider matrix-shaper profile (primaries on the spectral locus,
// gamma 1.8), far from sRGB.
std::vector<uint8_t> WideGamutProfile(const std::string& description = "Test Wide RGB");

// A gray profile (gamma 2.2, D50), which cannot describe RGB pixels.
std::vector<uint8_t> GrayProfile();

std::string AsString(const std::vector<uint8_t>& bytes);

// Writes bytes to dir/name and returns the path.
std::string WriteProfile(const TempDir& dir, const std::string& name,
                         const std::vector<uint8_t>& bytes);

}  // namespace testsupport::icc
