// What texture preparation and DrawImage receive for one photograph and one
// output area (a band of a thumbnail, or the whole printed page).
#pragma once

#include <vector>

#include "engine/layout/Geometry.h"

struct DrawImageInfo {
  CVPI::Rect outputArea;                   // the band or page, in its own pixels
  CVPI::GLRect outputLayout;               // the same area in layout pixels
  CVPI::GLRect callerRect;                 // passed through from the drawer
  CVPI::GLRect destination;                // the photograph's frame in layout pixels
  CVPI::GLRect normalizedSource;           // source / texture-space size
  CVPI::Rect source;                       // cropped source in display-orientation pixels
  CVPI::Rect textureSpace;                 // {0, 0, texture width, texture height}
  std::vector<CVPI::TextureBox> textures;  // working copy of the strips
};
