// Colour transformer with the system colour path's behaviour: never any
// black-point compensation, every output alpha at its maximum, 8-bit
// translation (16-bit colour input is reduced to 8 bits first; 16-bit
// output is widened from the 8-bit result).
#pragma once

#include "engine/color/ColorTransformer.h"

namespace platform::color {
class ProfileHandle;
class BitmapTransform;
}  // namespace platform::color

class OSDependColorTransformer : public ColorTransformer {
 public:
  OSDependColorTransformer() = default;
  ~OSDependColorTransformer() override;

  bool SetProfiles(const uint8_t* sourceProfile, std::size_t sourceLength,
                   const uint8_t* destinationProfile, std::size_t destinationLength, int intent,
                   bool blackPointCompensation) override;

 protected:
  bool DoTransform(const uint8_t* source, std::size_t sourceSize, int width, int height,
                   uint8_t* destination) override;

 private:
  // The handles of the base, typed.
  platform::color::ProfileHandle* SourceHandle() const;
  platform::color::ProfileHandle* DestinationHandle() const;
  platform::color::BitmapTransform* Bitmap() const;
};
