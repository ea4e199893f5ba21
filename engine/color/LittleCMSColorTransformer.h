// Colour transformer on Little CMS: honours black-point compensation and
// carries the source alpha over to the result.
#pragma once

#include "engine/color/ColorTransformer.h"

class LittleCMSColorTransformer : public ColorTransformer {
 public:
  LittleCMSColorTransformer() = default;
  ~LittleCMSColorTransformer() override;

  // Profiles with the same non-empty description give no transform (layout
  // conversion only). A failure leaves no transform and no profiles.
  bool SetProfiles(const uint8_t* sourceProfile, std::size_t sourceLength,
                   const uint8_t* destinationProfile, std::size_t destinationLength, int intent,
                   bool blackPointCompensation) override;

 protected:
  bool DoTransform(const uint8_t* source, std::size_t sourceSize, int width, int height,
                   uint8_t* destination) override;

 private:
  void ReleaseShifted();

  // For RGBA to RGBA at one depth: the same profiles as an alpha-first
  // transform, which Little CMS runs on a faster path. Read one sample
  // before a pixel, an RGBA row is an alpha-first row whose alpha samples
  // are shifted by one pixel (see DoTransform).
  void* shiftedTransform_ = nullptr;
};
