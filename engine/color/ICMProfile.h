// Installed ICC profiles: listing, identification of the well-known RGB
// profiles by description, description and colorant reading, and loading
// a well-known profile's bytes. The class holds no state; create one on the
// spot, call an operation, drop it. Every operation returns false on
// failure (out-parameters are then unspecified); only running out of
// memory throws (std::bad_alloc), for the command boundary to report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Used in parameters and step records across the colour code.
enum StandardProfileKind : int32_t {
  kStandardProfileSRGB = 0,        // described "sRGB IEC61966-2.1"
  kStandardProfileAdobeRGB = 1,    // described "Adobe RGB (1998)"
  kStandardProfileGenericRGB = 2,  // described "Generic RGB Profile"
  kStandardProfileOther = 3,       // any other readable profile
  kStandardProfileUnreadable = 4,  // cannot be opened or is not valid
  kStandardProfileDisplay = 5,     // the profile assigned to the display
};

inline constexpr char kSRGBProfileDescription[] = "sRGB IEC61966-2.1";
inline constexpr char kAdobeRGBProfileDescription[] = "Adobe RGB (1998)";
inline constexpr char kGenericRGBProfileDescription[] = "Generic RGB Profile";

// Longest description kept in a profile entry, in bytes of UTF-8.
inline constexpr std::size_t kProfileTextMaxBytes = 259;

struct ProfileEntry {
  std::string description;  // at most kProfileTextMaxBytes, cut at a character boundary
  std::string path;         // full path of the file
};

// XYZ of the colorants in 1/10000, clamped to 0..10000, in the order
// red X, green X, blue X, red Y, green Y, blue Y, red Z, green Z, blue Z.
using ProfilePrimaries = std::array<int32_t, 9>;

// A whole profile file in memory.
using ProfileBytes = std::vector<uint8_t>;

class ICMProfile {
 public:
  // Installed RGB display and output profiles, sorted by file name.
  bool ListProfiles(std::vector<ProfileEntry>& entries) const;
  // kind is 0..4; fails only when an opened profile's description cannot be read.
  bool IdentifyStandardProfile(const std::string& path, StandardProfileKind& kind) const;
  // Kinds 0, 1, 2 and 5; any other kind fails.
  bool GetStandardProfilePath(StandardProfileKind kind, std::string& path) const;
  bool LoadStandardProfile(StandardProfileKind kind, ProfileBytes& bytes) const;
  bool GetProfileDescription(const std::string& path, std::string& description) const;
  // A null buffer or zero size fails.
  bool GetProfileDescriptionFromMemory(const uint8_t* data, std::size_t size,
                                       std::string& description) const;
  // The path must not be empty.
  bool GetProfilePrimaries(const std::string& path, ProfilePrimaries& primaries) const;
  bool GetProfilePrimariesFromMemory(const uint8_t* data, std::size_t size,
                                     ProfilePrimaries& primaries) const;
};
