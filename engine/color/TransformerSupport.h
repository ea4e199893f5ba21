// Pieces shared by the two colour transformers.
#pragma once

#include <cstddef>
#include <cstdint>

// True when both profiles carry the same non-empty description, in which
// case no transform is built and only layouts are converted.
bool SameProfileDescription(const uint8_t* sourceProfile, std::size_t sourceLength,
                            const uint8_t* destinationProfile, std::size_t destinationLength);

// Whether a source buffer of sourceSize bytes holds width x height pixels of
// bytesPerPixel each.
bool HoldsPixels(std::size_t sourceSize, int width, int height, int bytesPerPixel);
