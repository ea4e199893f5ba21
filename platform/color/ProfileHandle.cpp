/*
 * Wraps a Little CMS profile that this object owns and closes on destruction. OpenFile and
 * OpenMemory are the only ways to create one, and they return null whenever Little CMS rejects the
 * input. The accessors hand the stored pointer back to Little CMS.
 */
#include "platform/color/ProfileHandle.h"

#include <lcms2.h>

namespace platform::color {

ProfileHandle::~ProfileHandle() {
  if (profile_ != nullptr) cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
}

std::unique_ptr<ProfileHandle> ProfileHandle::OpenFile(const std::string& path) {
  if (path.empty()) return nullptr;
  cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
  if (profile == nullptr) return nullptr;
  return std::unique_ptr<ProfileHandle>(new ProfileHandle(profile));
}

std::unique_ptr<ProfileHandle> ProfileHandle::OpenMemory(const void* data, std::size_t size) {
  // cmsOpenProfileFromMem takes a 32-bit length, so larger sizes are refused rather than truncated
  // by the cast.
  if (data == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
  cmsHPROFILE profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
  if (profile == nullptr) return nullptr;
  return std::unique_ptr<ProfileHandle>(new ProfileHandle(profile));
}

uint32_t ProfileHandle::DeviceClass() const {
  return static_cast<uint32_t>(cmsGetDeviceClass(static_cast<cmsHPROFILE>(profile_)));
}

uint32_t ProfileHandle::DataColorSpace() const {
  return static_cast<uint32_t>(cmsGetColorSpace(static_cast<cmsHPROFILE>(profile_)));
}

bool ProfileHandle::ReadTag(uint32_t signature, std::vector<uint8_t>& out) const {
  auto profile = static_cast<cmsHPROFILE>(profile_);
  auto sig = static_cast<cmsTagSignature>(signature);
  if (!cmsIsTag(profile, sig)) return false;
  // A first call with no buffer asks only for the tag's size. A zero result is treated as an
  // absent tag.
  cmsUInt32Number size = cmsReadRawTag(profile, sig, nullptr, 0);
  if (size == 0) return false;
  out.assign(size, 0);
  // A short read clears out, so callers never see partial tag bytes.
  if (cmsReadRawTag(profile, sig, out.data(), size) != size) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace platform::color
