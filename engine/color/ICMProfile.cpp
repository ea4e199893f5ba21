/*
 * Reads ICC profiles through the platform's profile handles for several tasks. It lists the
 * installed RGB display and output profiles, recognises the three well-known RGB profiles by their
 * exact description, finds and loads a well-known profile, and reads descriptions and colorant
 * primaries from a file or a buffer. Descriptions come from the 'desc' tag, either the first
 * record of a multiLocalizedUnicode tag or the text of a textDescription, and are returned as
 * UTF-8. To find a well-known profile, the installed list is searched by description before
 * falling back to the engine's own sRGB or Adobe RGB file.
 */
#include "engine/color/ICMProfile.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/color/ColorDirectory.h"
#include "platform/color/ProfileHandle.h"
#include "platform/color/StandardProfiles.h"
#include "platform/text/Utf.h"

namespace {

using platform::color::ProfileHandle;

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Big-endian UTF-16 to UTF-8; a lone surrogate becomes U+FFFD and the text
// ends at the first NUL code unit.
std::string Utf16BigEndianToUtf8(const uint8_t* p, std::size_t units) {
  std::u16string text;
  text.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    // Each code unit is built from two bytes, high byte first.
    const auto u = static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]);
    if (u == 0) break;
    text.push_back(u);
  }
  return platform::Utf16ToUtf8(text);
}

// Text that is not UTF-8 is taken as Latin-1, so that every description
// can be written into a JSON document.
std::string AsUtf8(const std::string& text) {
  if (platform::IsValidUtf8(text)) return text;
  std::string out;
  for (char ch : text) platform::AppendUtf8(out, static_cast<uint8_t>(ch));
  return out;
}

// The description from the raw bytes of a 'desc' tag: the first record of a
// multiLocalizedUnicode tag, otherwise the ASCII text of a textDescription.
bool DescriptionFromTag(const std::vector<uint8_t>& tag, std::string& description) {
  const std::size_t size = tag.size();
  if (size >= 4 && tag[0] == 'm' && tag[1] == 'l' && tag[2] == 'u' && tag[3] == 'c' &&
      (size == 4 || tag[4] == 0)) {
    // In a multiLocalizedUnicode tag, the first record's byte length sits at offset 20 and its
    // offset from the start of the tag at 24, both big-endian. 28 bytes is the least that holds
    // them.
    if (size < 28) return false;
    uint32_t length = BigEndian32(tag.data() + 20);
    uint32_t offset = BigEndian32(tag.data() + 24);
    // The check is written so that offset + length cannot overflow, and the record must lie wholly
    // inside the tag. An odd byte length loses its last byte when halved into code units.
    if (offset > size || length > size - offset) return false;
    description = Utf16BigEndianToUtf8(tag.data() + offset, length / 2);
    return true;
  }
  // A textDescription's text starts at byte 12. It is read up to the first NUL or the end of the
  // tag, not by the count stored before it.
  if (size < 12) return false;
  std::size_t end = 12;
  while (end < size && tag[end] != 0) ++end;
  description = AsUtf8(std::string(reinterpret_cast<const char*>(tag.data()) + 12, end - 12));
  return true;
}

bool ReadDescription(const ProfileHandle& profile, std::string& description) {
  std::vector<uint8_t> tag;
  if (!profile.ReadTag(platform::color::kTagDescription, tag)) return false;
  return DescriptionFromTag(tag, description);
}

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

int32_t ColorantValue(const uint8_t* p) {
  // An XYZ value is a signed 15.16 fixed-point number, multiplied by 10000 and rounded; for
  // example, 0x00008000 (0.5) gives 5000. Negative values become 0 and values above 1.0 become
  // 10000.
  auto fixed = static_cast<int32_t>(BigEndian32(p));
  double v = std::floor(static_cast<double>(fixed) / 65536.0 * 10000.0 + 0.5);
  if (v < 0) return 0;
  if (v > 10000) return 10000;
  return static_cast<int32_t>(v);
}

bool ReadPrimaries(const ProfileHandle& profile, ProfilePrimaries& primaries) {
  const uint32_t tags[3] = {platform::color::kTagRedColorant, platform::color::kTagGreenColorant,
                            platform::color::kTagBlueColorant};
  for (int c = 0; c < 3; ++c) {
    std::vector<uint8_t> tag;
    // The X, Y and Z numbers of an XYZ tag sit at bytes 8, 12 and 16, so a tag shorter than 20
    // bytes fails. Earlier colorants may already have been written by then.
    if (!profile.ReadTag(tags[c], tag) || tag.size() < 20) return false;
    primaries[c] = ColorantValue(tag.data() + 8);       // X
    primaries[3 + c] = ColorantValue(tag.data() + 12);  // Y
    primaries[6 + c] = ColorantValue(tag.data() + 16);  // Z
  }
  return true;
}

const char* DescriptionOfKind(StandardProfileKind kind) {
  switch (kind) {
    case kStandardProfileSRGB: return kSRGBProfileDescription;
    case kStandardProfileAdobeRGB: return kAdobeRGBProfileDescription;
    case kStandardProfileGenericRGB: return kGenericRGBProfileDescription;
    default: return nullptr;
  }
}

bool ReadWholeFile(const std::string& path, ProfileBytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // An empty file, or a failed size query where tellg returns -1, counts as failure.
  if (size <= 0) return false;
  in.seekg(0, std::ios::beg);
  bytes.assign(static_cast<std::size_t>(size), 0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    // A short read leaves the vector empty rather than partly filled.
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace

bool ICMProfile::ListProfiles(std::vector<ProfileEntry>& entries) const {
  entries.clear();
  std::vector<platform::color::InstalledProfile> files;
  if (!platform::color::EnumerateRgbProfiles(files)) return false;
  for (const auto& file : files) {
    // Text in the engine is UTF-8; a path that is not cannot be handed on.
    if (!platform::IsValidUtf8(file.path)) continue;
    auto profile = ProfileHandle::OpenFile(file.path);
    // Files that cannot be opened, are not display or output class, or have no readable
    // description are skipped; they do not fail the whole list.
    if (!profile) continue;
    uint32_t deviceClass = profile->DeviceClass();
    if (deviceClass != platform::color::kClassDisplay &&
        deviceClass != platform::color::kClassOutput)
      continue;
    std::string description;
    if (!ReadDescription(*profile, description)) continue;
    entries.push_back({CutUtf8(description, kProfileTextMaxBytes), file.path});
  }
  return true;
}

bool ICMProfile::IdentifyStandardProfile(const std::string& path, StandardProfileKind& kind) const {
  auto profile = ProfileHandle::OpenFile(path);
  // A profile that cannot be opened is not an error: the call succeeds and reports the file as
  // unreadable.
  if (!profile) {
    kind = kStandardProfileUnreadable;
    return true;
  }
  std::string description;
  if (!ReadDescription(*profile, description)) return false;
  // The comparison is exact and case-sensitive, against the full description rather than the
  // shortened one kept in list entries.
  if (description == kSRGBProfileDescription)
    kind = kStandardProfileSRGB;
  else if (description == kAdobeRGBProfileDescription)
    kind = kStandardProfileAdobeRGB;
  else if (description == kGenericRGBProfileDescription)
    kind = kStandardProfileGenericRGB;
  else
    kind = kStandardProfileOther;
  return true;
}

bool ICMProfile::GetStandardProfilePath(StandardProfileKind kind, std::string& path) const {
  if (kind == kStandardProfileDisplay) {
    // The display kind does not search the installed list, and an empty path fails.
    path = platform::color::DisplayProfilePath();
    return !path.empty();
  }
  const char* wanted = DescriptionOfKind(kind);
  if (wanted == nullptr) return false;
  std::vector<ProfileEntry> entries;
  // A failed enumeration is not final, because the fallback below is still tried. The first
  // installed entry with the exact description wins.
  if (ListProfiles(entries)) {
    for (const ProfileEntry& entry : entries) {
      if (entry.description == wanted) {
        path = entry.path;
        return true;
      }
    }
  }
  // The engine's own profiles stand in for sRGB and Adobe RGB.
  if (kind == kStandardProfileSRGB || kind == kStandardProfileAdobeRGB) {
    path = platform::color::StandardProfilePath(
        kind == kStandardProfileSRGB ? platform::color::StandardColorSpace::kSRGB
                                     : platform::color::StandardColorSpace::kAdobeRGB);
    return !path.empty();
  }
  // Generic RGB has no fallback, so it fails when no installed profile has its description.
  return false;
}

bool ICMProfile::LoadStandardProfile(StandardProfileKind kind, ProfileBytes& bytes) const {
  std::string path;
  // Fails when the kind has no path or the file cannot be read in full.
  if (!GetStandardProfilePath(kind, path)) return false;
  return ReadWholeFile(path, bytes);
}

bool ICMProfile::GetProfileDescription(const std::string& path, std::string& description) const {
  auto profile = ProfileHandle::OpenFile(path);
  return profile && ReadDescription(*profile, description);
}

bool ICMProfile::GetProfileDescriptionFromMemory(const uint8_t* data, std::size_t size,
                                                 std::string& description) const {
  auto profile = ProfileHandle::OpenMemory(data, size);
  return profile && ReadDescription(*profile, description);
}

bool ICMProfile::GetProfilePrimaries(const std::string& path, ProfilePrimaries& primaries) const {
  if (path.empty()) return false;
  auto profile = ProfileHandle::OpenFile(path);
  return profile && ReadPrimaries(*profile, primaries);
}

bool ICMProfile::GetProfilePrimariesFromMemory(const uint8_t* data, std::size_t size,
                                               ProfilePrimaries& primaries) const {
  auto profile = ProfileHandle::OpenMemory(data, size);
  return profile && ReadPrimaries(*profile, primaries);
}
