// An opened and validated ICC profile with raw access to its header fields
// and tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::color {

inline constexpr uint32_t kClassDisplay = 0x6D6E7472;      // 'mntr'
inline constexpr uint32_t kClassOutput = 0x70727472;       // 'prtr'
inline constexpr uint32_t kColorSpaceRgb = 0x52474220;     // 'RGB '
inline constexpr uint32_t kTagDescription = 0x64657363;    // 'desc'
inline constexpr uint32_t kTagRedColorant = 0x7258595A;    // 'rXYZ'
inline constexpr uint32_t kTagGreenColorant = 0x6758595A;  // 'gXYZ'
inline constexpr uint32_t kTagBlueColorant = 0x6258595A;   // 'bXYZ'

class ProfileHandle {
 public:
  ~ProfileHandle();
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;

  // None when the file cannot be read or is not a valid profile.
  static std::unique_ptr<ProfileHandle> OpenFile(const std::string& path);
  // None for a null buffer, a zero length or an invalid profile. The bytes
  // are copied; the caller's buffer may go away afterwards.
  static std::unique_ptr<ProfileHandle> OpenMemory(const void* data, std::size_t size);

  uint32_t DeviceClass() const;
  uint32_t DataColorSpace() const;
  // The tag's bytes as stored in the file (type signature first); false
  // when the profile has no such tag or it cannot be read.
  bool ReadTag(uint32_t signature, std::vector<uint8_t>& out) const;

  // The underlying Little CMS profile (cmsHPROFILE), still owned here.
  void* Native() const { return profile_; }

 private:
  explicit ProfileHandle(void* profile) : profile_(profile) {}
  void* profile_ = nullptr;
};

}  // namespace platform::color
