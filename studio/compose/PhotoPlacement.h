// How one photograph sits in its frame: the clockwise turn the engine
// applies (EXIF orientation, the person's turns, and a quarter turn when
// the frame's orientation fits better), the trimming in full-size pixels
// as seen after the turn, and the rectangle it is drawn into.
//
// Fill trims the photograph to the frame's aspect; fit draws it whole,
// letterboxed and centred. Either way the drawn rectangle has exactly the
// aspect of the trimmed window (trimming is whole pixels, so the drawn
// rectangle may be a fraction of a unit smaller than the frame): nothing
// is ever stretched.
#pragma once

#include <cstdint>
#include <string>

#include "studio/compose/Intent.h"

namespace studio {

struct Trim {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct PlacedPhoto {
  int rotation = 0;       // 0, 90, 180 or 270, clockwise
  Trim trim;              // full-size pixels, display orientation
  Box drawn;              // page units, inside the frame
  bool mirrored = false;  // the EXIF orientation also mirrors, which the engine cannot do
};

// The engine's clockwise turn for an EXIF orientation (1..8); mirrored
// orientations get the turn of their unmirrored neighbour.
int RotationOfOrientation(int orientation);
bool IsMirroredOrientation(int orientation);

// False with a message for a photograph without a size, a zoom outside
// 1..20, a pan outside -1..1 or a turn that is not a multiple of 90.
bool PlacePhoto(const Box& frame, const PhotoInfo& photo, const Placement& placement,
                PlacedPhoto& placed, std::string& error);

}  // namespace studio
