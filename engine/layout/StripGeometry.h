// How a photograph is cut into strips of 240 rows in display orientation.
//
// For display width W and height H the texture space is W x Ht with
// Ht = (floor(H / 240) + 1) x 240, so there is always at least one row of
// texture below the photograph (H = 480 gives Ht = 720, and its third strip
// shows no row of the photograph). Strip i covers texture rows
// [i x 240, min(i x 240 + 240, Ht)).
//
// The strip's source rectangle is where its rows lie in the unrotated raw
// file, for a photograph turned clockwise by `rotation` for display
// (l = i x 240, o = min(l + 240, H)):
//   0: {0, l, W, o}      90: {l, 0, o, W}
//   180: {0, H - o, W, H - l}      270: {H - o, 0, H - l, W}
// It is empty for a strip below the photograph.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/layout/Geometry.h"

namespace strips {

inline constexpr int32_t kRows = 240;

// Ht for display height H (>= 0).
int64_t TextureHeight(int64_t height);
int64_t StripCount(int64_t textureHeight);
CVPI::Rect SourceRect(int32_t index, int32_t width, int32_t height, int32_t rotation);
// The strips of a W x H photograph, without pixels; empty when W or H is
// not positive or the texture would be taller than INT32_MAX.
std::vector<CVPI::TextureBox> Cut(int32_t width, int32_t height, int32_t rotation);
// Trimming in the photograph's own orientation turned back to the display
// orientation of a clockwise turn by rotation (inverse of the page reader's
// mapping).
CVPI::Rect DisplayTrimming(const CVPI::Rect& trimming, int32_t rotation);

}  // namespace strips
