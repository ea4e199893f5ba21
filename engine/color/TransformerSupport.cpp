/*
 * Two checks shared by the colour transformers: whether both profiles carry the same non-empty
 * description, and whether a source buffer is large enough for an image.
 */
#include "engine/color/TransformerSupport.h"

#include <string>

#include "engine/color/ICMProfile.h"

bool SameProfileDescription(const uint8_t* sourceProfile, std::size_t sourceLength,
                            const uint8_t* destinationProfile, std::size_t destinationLength) {
  ICMProfile icm;
  std::string source, destination;
  return icm.GetProfileDescriptionFromMemory(sourceProfile, sourceLength, source) &&
         icm.GetProfileDescriptionFromMemory(destinationProfile, destinationLength, destination) &&
         !source.empty() && source == destination;
}

bool HoldsPixels(std::size_t sourceSize, int width, int height, int bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  // Dividing instead of multiplying cannot overflow: 100 bytes of 4-byte pixels at width 5 hold 5
  // rows.
  return sourceSize / static_cast<std::size_t>(bytesPerPixel) / static_cast<std::size_t>(width) >=
         static_cast<std::size_t>(height);
}
