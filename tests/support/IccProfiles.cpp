/*
 * Produces ICC profile bytes for tests. Little CMS builds working profiles, which SetDescription
 * labels and SaveProfile serialises and closes. IccBuilder instead assembles the header, tag table
 * and tag data byte by byte, so offsets can be bogus. The payload helpers feed IccBuilder::Tag,
 * and every multi-byte field goes through PutU32 in big-endian order.
 */
#include "tests/support/IccProfiles.h"

namespace testsupport::icc {
namespace {

// Writes v big-endian at byte at, growing the buffer first when needed: at 128 on the 128-byte
// header, it grows the buffer to 132.
void PutU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}

// Packs four characters with the first in the highest byte, the order in which ICC signatures are
// stored. The fifth array slot is the terminating NUL.
uint32_t Sig(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Converts to s15Fixed16, rounding half away from zero before truncation. For example, 0.5 gives
// 32768, and -1.0 gives -65536, stored as its two's-complement bit pattern.
uint32_t Fixed16(double v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)));
}

std::vector<uint8_t> MatrixShaper(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries,
                                  double gamma, const std::string& description) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (profile != nullptr) SetDescription(profile, description);
  return SaveProfile(profile);
}

}  // namespace

IccBuilder::IccBuilder(const char (&deviceClass)[5], const char (&colorSpace)[5])
    : class_(Sig(deviceClass)), space_(Sig(colorSpace)) {}

IccBuilder& IccBuilder::Tag(const char (&sig)[5], std::vector<uint8_t> data) {
  tags_.push_back({Sig(sig), std::move(data), 0, 0});
  return *this;
}

IccBuilder& IccBuilder::RawTag(const char (&sig)[5], uint32_t offset, uint32_t size) {
  tags_.push_back({Sig(sig), {}, offset, size});
  return *this;
}

// Header fields sit at fixed offsets. The tag count follows at 128 and the table at 132, with 12
// bytes per entry, so data starts after the table: at 156 with two tags.
std::vector<uint8_t> IccBuilder::Build() const {
  std::vector<uint8_t> b(128, 0);
  PutU32(b, 8, 0x02100000);  // version 2.1
  PutU32(b, 12, class_);
  PutU32(b, 16, space_);
  PutU32(b, 20, Sig("XYZ "));
  PutU32(b, 36, Sig("acsp"));
  PutU32(b, 68, 0x0000F6D6);  // D50 illuminant
  PutU32(b, 72, 0x00010000);
  PutU32(b, 76, 0x0000D32D);
  PutU32(b, 128, static_cast<uint32_t>(tags_.size()));
  std::size_t offset = 132 + 12 * tags_.size();
  b.resize(offset, 0);
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    const TagData& t = tags_[i];
    PutU32(b, 132 + 12 * i, t.sig);
    // Entries with no data, including a Tag given an empty vector, write the stored offset and
    // size and add nothing to the file.
    if (t.data.empty()) {
      PutU32(b, 136 + 12 * i, t.offset);
      PutU32(b, 140 + 12 * i, t.size);
      continue;
    }
    // Each data block starts on a four-byte boundary: a 10-byte block at 156 ends at 166, so the
    // next one starts at 168.
    offset = (offset + 3) & ~std::size_t(3);
    b.resize(offset, 0);
    PutU32(b, 136 + 12 * i, static_cast<uint32_t>(offset));
    PutU32(b, 140 + 12 * i, static_cast<uint32_t>(t.data.size()));
    b.insert(b.end(), t.data.begin(), t.data.end());
    offset = b.size();
  }
  PutU32(b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint8_t> TextDescription(const std::string& text) {
  std::vector<uint8_t> t(12, 0);
  PutU32(t, 0, Sig("desc"));
  // The count includes the terminating NUL, so "abc" stores 4.
  PutU32(t, 8, static_cast<uint32_t>(text.size() + 1));
  for (char ch : text) t.push_back(static_cast<uint8_t>(ch));
  t.push_back(0);
  t.resize(t.size() + 12 + 67, 0);  // empty Unicode and ScriptCode parts
  return t;
}

std::vector<uint8_t> MlucDescription(
    const std::vector<std::pair<std::string, std::u16string>>& records, int64_t firstLength,
    int64_t firstOffset) {
  // The record count goes at 8 and the record size 12 at 12, with records from 16. Each text
  // follows all the records as UTF-16BE, with its offset taken from the tag start and its length
  // in bytes. One three-character record therefore sits at 28 with length 6. The country is always
  // US.
  std::vector<uint8_t> t(16, 0);
  PutU32(t, 0, Sig("mluc"));
  PutU32(t, 8, static_cast<uint32_t>(records.size()));
  PutU32(t, 12, 12);
  t.resize(16 + 12 * records.size(), 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& [lang, text] = records[i];
    const std::size_t at = 16 + 12 * i;
    t[at] = uint8_t(lang[0]);
    t[at + 1] = uint8_t(lang[1]);
    t[at + 2] = 'U';
    t[at + 3] = 'S';
    uint32_t length = static_cast<uint32_t>(text.size() * 2);
    uint32_t offset = static_cast<uint32_t>(t.size());
    if (i == 0 && firstLength >= 0) length = static_cast<uint32_t>(firstLength);
    if (i == 0 && firstOffset >= 0) offset = static_cast<uint32_t>(firstOffset);
    PutU32(t, at + 4, length);
    PutU32(t, at + 8, offset);
    for (char16_t u : text) {
      t.push_back(uint8_t(u >> 8));
      t.push_back(uint8_t(u));
    }
  }
  return t;
}

// The 8-byte type header comes first, then x, y and z at 8, 12 and 16, so PutU32 grows the tag to
// 20 bytes.
std::vector<uint8_t> XyzTag(double x, double y, double z) {
  std::vector<uint8_t> t(8, 0);
  PutU32(t, 0, Sig("XYZ "));
  PutU32(t, 8, Fixed16(x));
  PutU32(t, 12, Fixed16(y));
  PutU32(t, 16, Fixed16(z));
  return t;
}

std::vector<uint8_t> DescribedProfile(const std::string& text, const char (&cls)[5],
                                      const char (&space)[5]) {
  return IccBuilder(cls, space).Tag("desc", TextDescription(text)).Build();
}

std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  // The first call, with a null buffer, only reports the size, and the second fills the bytes. The
  // profile is closed whether or not saving succeeded.
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

void SetDescription(cmsHPROFILE profile, const std::string& text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

std::vector<uint8_t> SRGBProfile(const std::string& description) {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (profile != nullptr) SetDescription(profile, description);
  return SaveProfile(profile);
}

std::vector<uint8_t> WideRGBProfile(const std::string& description) {
  return MatrixShaper({0.3127, 0.3290, 1.0},
                      {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 2.2, description);
}

std::vector<uint8_t> AdobeRGB1998Profile(const std::string& description) {
  return MatrixShaper({0.3127, 0.3290, 1.0},
                      {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 563.0 / 256.0,
                      description);
}

std::vector<uint8_t> WideGamutProfile(const std::string& description) {
  return MatrixShaper({0.3127, 0.3290, 1.0},
                      {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, 1.8,
                      description);
}

std::vector<uint8_t> GrayProfile() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  return SaveProfile(profile);
}

std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string WriteProfile(const TempDir& dir, const std::string& name,
                         const std::vector<uint8_t>& bytes) {
  std::string path = dir.file(name);
  WriteFile(path, AsString(bytes));
  return path;
}

}  // namespace testsupport::icc
