// Small ICC profiles made on the spot for the colour tests: a byte-level
// builder for malformed files and Little CMS for real RGB profiles.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace colortest {

// Writes v as four big-endian bytes at at, first growing the vector with zero bytes when it is too
// short; for example, writing at 128 into a 128-byte header grows it to 132 bytes.
inline void PutU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}

// Packs a four-character literal into a big-endian number, first character in the top byte, so
// that PutU32 writes the characters back in their written order; the array type accepts only
// literals of exactly four characters.
inline uint32_t Sig(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Builds a profile byte by byte: a header, a tag table and the tag data.
// Tags may be given an explicit (bogus) offset and size.
class IccBuilder {
 public:
  // Device class and colour space default to a monitor RGB profile; both are written into the
  // header by Build.
  IccBuilder(const char (&deviceClass)[5] = "mntr", const char (&colorSpace)[5] = "RGB ")
      : class_(Sig(deviceClass)), space_(Sig(colorSpace)) {}

  // The tag's offset and size stay zero here; Build fills them in once it knows where the data
  // lands.
  IccBuilder& Tag(const char (&sig)[5], std::vector<uint8_t> data) {
    tags_.push_back({Sig(sig), std::move(data), 0, 0});
    return *this;
  }
  // A tag with empty data is written with the given offset and size and no bytes of its own, so
  // the entry can point anywhere. A Tag call with empty data is handled the same way, as an entry
  // with offset 0 and size 0.
  IccBuilder& RawTag(const char (&sig)[5], uint32_t offset, uint32_t size) {
    tags_.push_back({Sig(sig), {}, offset, size});
    return *this;
  }

  // Lays out a 128-byte ICC header, then the tag count at 128, then one 12-byte entry per tag from
  // 132, then each tag's data aligned to 4 bytes. For example, with two tags the table ends at
  // 156; a 13-byte first tag ends at 169, and the second starts at 172.
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> b(128, 0);
    PutU32(b, 8, 0x02100000);  // version 2.1
    PutU32(b, 12, class_);
    PutU32(b, 16, space_);
    PutU32(b, 20, Sig("XYZ "));
    PutU32(b, 36, Sig("acsp"));
    PutU32(b, 68, 0x0000F6D6);  // D50 illuminant
    PutU32(b, 72, 0x00010000);
    PutU32(b, 76, 0x0000D32D);
    // This write grows the buffer from the 128-byte header to 132 bytes.
    PutU32(b, 128, static_cast<uint32_t>(tags_.size()));
    // Tag data starts right after the tag table: 132 bytes plus 12 for each tag.
    std::size_t offset = 132 + 12 * tags_.size();
    b.resize(offset, 0);
    for (std::size_t i = 0; i < tags_.size(); ++i) {
      const TagData& t = tags_[i];
      PutU32(b, 132 + 12 * i, t.sig);
      if (t.data.empty()) {
        PutU32(b, 136 + 12 * i, t.offset);
        PutU32(b, 140 + 12 * i, t.size);
        continue;
      }
      // Rounds up to a multiple of four, for example 169 to 172. The last tag's data is not
      // padded, so the file length need not be a multiple of four.
      offset = (offset + 3) & ~std::size_t(3);
      b.resize(offset, 0);
      PutU32(b, 136 + 12 * i, static_cast<uint32_t>(offset));
      PutU32(b, 140 + 12 * i, static_cast<uint32_t>(t.data.size()));
      b.insert(b.end(), t.data.begin(), t.data.end());
      offset = b.size();
    }
    // The total size is written last, so that it counts every tag's data appended above.
    PutU32(b, 0, static_cast<uint32_t>(b.size()));
    return b;
  }

 private:
  // One requested tag; empty data marks an entry whose offset and size are taken as given.
  struct TagData {
    uint32_t sig;
    std::vector<uint8_t> data;
    uint32_t offset, size;
  };
  uint32_t class_, space_;
  std::vector<TagData> tags_;
};

// textDescriptionType with the given ASCII text.
inline std::vector<uint8_t> TextDescription(const std::string& text) {
  // Layout: type signature, four reserved bytes, the ASCII count (text plus its terminator) at 8,
  // then the text and a zero byte. For "ab" the count is 3 and the tag is 12 + 3 + 79 = 94 bytes
  // long.
  std::vector<uint8_t> t(12, 0);
  PutU32(t, 0, Sig("desc"));
  PutU32(t, 8, static_cast<uint32_t>(text.size() + 1));
  for (char ch : text) t.push_back(static_cast<uint8_t>(ch));
  t.push_back(0);
  t.resize(t.size() + 12 + 67, 0);  // empty Unicode and ScriptCode parts
  return t;
}

// multiLocalizedUnicodeType with one record per (language, UTF-16 text);
// the first record's length and offset can be overridden.
inline std::vector<uint8_t> MlucDescription(const std::vector<std::pair<std::string, std::u16string>>& records,
                                            int64_t firstLength = -1, int64_t firstOffset = -1) {
  // Header: signature, reserved bytes, record count at 8 and record size 12 at 12. The record
  // table is reserved before any text is added, so each record's offset (the size so far) points
  // just past the earlier strings. One record of "ab" gives a table at 16 to 28, text at 28 and
  // length 4.
  std::vector<uint8_t> t(16, 0);
  PutU32(t, 0, Sig("mluc"));
  PutU32(t, 8, static_cast<uint32_t>(records.size()));
  PutU32(t, 12, 12);
  std::size_t data = 16 + 12 * records.size();
  t.resize(data, 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& [lang, text] = records[i];
    std::size_t at = 16 + 12 * i;
    // The language must have at least two characters; the country is always written as US.
    t[at] = uint8_t(lang[0]);
    t[at + 1] = uint8_t(lang[1]);
    t[at + 2] = 'U';
    t[at + 3] = 'S';
    uint32_t length = static_cast<uint32_t>(text.size() * 2);
    uint32_t offset = static_cast<uint32_t>(t.size());
    // The overrides change only what the first record claims, not where its text is written, so
    // they can point outside the text or past the tag's end.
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

// XYZType with one colorant in s15Fixed16.
inline std::vector<uint8_t> XyzTag(double x, double y, double z) {
  // Three signed 16.16 fixed-point values at 8, 12 and 16; PutU32 grows the 8-byte header to 20
  // bytes. Rounding is half away from zero: -1.0 becomes -65536 - 0.5, which truncates to -65536.
  std::vector<uint8_t> t(8, 0);
  PutU32(t, 0, Sig("XYZ "));
  PutU32(t, 8, static_cast<uint32_t>(static_cast<int32_t>(x * 65536.0 + (x < 0 ? -0.5 : 0.5))));
  PutU32(t, 12, static_cast<uint32_t>(static_cast<int32_t>(y * 65536.0 + (y < 0 ? -0.5 : 0.5))));
  PutU32(t, 16, static_cast<uint32_t>(static_cast<int32_t>(z * 65536.0 + (z < 0 ? -0.5 : 0.5))));
  return t;
}

// A byte-built profile of the given class and colour space described by text.
inline std::vector<uint8_t> DescribedProfile(const std::string& text, const char (&cls)[5] = "mntr",
                                             const char (&space)[5] = "RGB ") {
  // The profile holds only a text description tag, with no colorants or curves.
  return IccBuilder(cls, space).Tag("desc", TextDescription(text)).Build();
}

// Takes ownership of profile and closes it even when saving fails. The first cmsSaveProfileToMem
// call, with no buffer, only asks for the size; the second fills the buffer. A null profile or a
// failed save gives an empty vector.
inline std::vector<uint8_t> SaveToBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  std::vector<uint8_t> bytes;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

// Replaces the profile description with a single en/US ASCII entry.
inline void SetDescription(cmsHPROFILE profile, const std::string& text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

// A working sRGB profile with the given description.
inline std::vector<uint8_t> SRGBProfile(const std::string& description = "test sRGB") {
  // Starts from Little CMS's built-in sRGB profile and changes only its description.
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  SetDescription(p, description);
  return SaveToBytes(p);
}

// A working matrix-shaper profile with Adobe RGB (1998) primaries.
inline std::vector<uint8_t> WideRGBProfile(const std::string& description = "test wide RGB") {
  // The white point is D65 in xy coordinates, the three primaries are red, green and blue in that
  // order, and all use luminance 1.
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // One gamma-2.2 curve serves all three channels.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  // cmsCreateRGBProfile has already read the curves here, so the one shared curve is freed once.
  cmsFreeToneCurve(gamma);
  SetDescription(p, description);
  return SaveToBytes(p);
}

// Built from the byte range, so zero bytes inside the profile are kept rather than ending the
// string.
inline std::string AsString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Writes the bytes under name inside dir and returns the full path for the code under test.
inline std::string WriteProfile(const testsupport::TempDir& dir, const std::string& name,
                                const std::vector<uint8_t>& bytes) {
  std::string path = dir.file(name);
  testsupport::WriteFile(path, AsString(bytes));
  return path;
}

}  // namespace colortest
