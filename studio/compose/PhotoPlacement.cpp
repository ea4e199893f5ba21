/*
 * Works out a photograph's turn, trim and drawn rectangle for one frame. PlacePhoto first
 * validates its inputs. It then adds the EXIF turn to the requested turn, and can add a quarter
 * turn so the photograph and frame orientations agree. Next it picks the shown window (the frame's
 * aspect for fill, the whole photograph for fit), shrinks the window by the zoom and positions it
 * with the pan. Finally it scales the window into the frame, centred. Trim values are whole pixels
 * in the turned photograph's orientation.
 */
#include "studio/compose/PhotoPlacement.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace studio {
namespace {

// Frames and photographs closer to square than this keep their turn.
constexpr double kSquareEnough = 1.02;

// Ratios within 1.02 count as neither orientation: 1010 x 1000 is neither landscape nor portrait,
// so such a frame or photograph never triggers an automatic turn.
bool Landscape(double width, double height) { return width > height * kSquareEnough; }
bool Portrait(double width, double height) { return height > width * kSquareEnough; }

// Maps any multiple of 90, negative ones included, into 0..359: -90 gives 270.
int NormalizeTurn(int degrees) { return ((degrees % 360) + 360) % 360; }

// The start of a window of `size` pixels in `extent`, centred and moved by
// pan (-1 one edge, 1 the other).
int32_t WindowStart(int32_t extent, int32_t size, double pan) {
  // slack is the number of spare pixels. Pan -1 puts the window at 0, pan 0 centres it, and pan 1
  // pushes it to the far edge: with extent 4000 and size 3000 these give 0, 500 and 1000. The
  // result is clamped to 0..slack.
  const double slack = extent - size;
  const double start = slack / 2 + pan * slack / 2;
  return static_cast<int32_t>(std::clamp(std::lround(start), 0L, static_cast<long>(slack)));
}

}  // namespace

// Orientations 1 and 2, and any value outside 1..8, give no turn.
int RotationOfOrientation(int orientation) {
  switch (orientation) {
    case 3:
    case 4: return 180;
    case 5:
    case 6: return 90;
    case 7:
    case 8: return 270;
    default: return 0;
  }
}

bool IsMirroredOrientation(int orientation) {
  return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

bool PlacePhoto(const Box& frame, const PhotoInfo& photo, const Placement& placement,
                PlacedPhoto& placed, std::string& error) {
  placed = PlacedPhoto();
  const std::string which = "'" + photo.name + "'";
  if (photo.fullWidth < 1 || photo.fullHeight < 1) {
    error = "the photograph " + which + " has no size";
    return false;
  }
  const Crop& crop = placement.crop;
  // The comparisons are negated so that a NaN zoom or pan fails too.
  if (!(crop.zoom >= 1 && crop.zoom <= 20)) {
    error = "the zoom of " + which + " must be between 1 and 20";
    return false;
  }
  if (!(std::fabs(crop.panX) <= 1) || !(std::fabs(crop.panY) <= 1)) {
    error = "the pan of " + which + " must be between -1 and 1";
    return false;
  }
  if (placement.rotation % 90 != 0) {
    error = "the rotation of " + which + " must be a multiple of 90 degrees";
    return false;
  }
  if (!(frame.width >= 1) || !(frame.height >= 1)) {
    error = "the frame of " + which + " has no area";
    return false;
  }

  int rotation = NormalizeTurn(RotationOfOrientation(photo.orientation) + placement.rotation);
  double width = photo.fullWidth;
  double height = photo.fullHeight;
  // From here on, width and height describe the photograph as displayed after its turn.
  if (rotation % 180 == 90) std::swap(width, height);
  // Example: a 6000 x 4000 photograph with orientation 6 is 4000 x 6000 after its 90 degree turn.
  // In a 1500 x 1000 frame with autoRotate, it is turned to 180 and is 6000 x 4000 again.
  if (placement.autoRotate && ((Landscape(width, height) && Portrait(frame.width, frame.height)) ||
                               (Portrait(width, height) && Landscape(frame.width, frame.height)))) {
    rotation = NormalizeTurn(rotation + 90);
    std::swap(width, height);
  }

  // The window of the photograph that is shown, before zoom.
  double windowWidth = width;
  double windowHeight = height;
  // Fill example: a 6000 x 4000 photograph in a 1000 x 1000 frame has aspect 1.5, which exceeds 1,
  // so the window becomes 4000 x 4000.
  if (placement.fit == FitMode::kFill) {
    const double aspect = frame.width / frame.height;
    if (width / height > aspect) {
      windowWidth = height * aspect;
    } else {
      windowHeight = width / aspect;
    }
  }
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  // The zoom shrinks the window, and rounding is clamped to between 1 and the photograph's size.
  // With zoom 2, the 4000 x 4000 window becomes 2000 x 2000, centred at left 2000 and top 1000,
  // giving trim {2000, 1000, 2000, 1000}.
  const auto ww = static_cast<int32_t>(
      std::clamp(std::lround(windowWidth / crop.zoom), 1L, static_cast<long>(w)));
  const auto wh = static_cast<int32_t>(
      std::clamp(std::lround(windowHeight / crop.zoom), 1L, static_cast<long>(h)));
  const int32_t left = WindowStart(w, ww, crop.panX);
  const int32_t top = WindowStart(h, wh, crop.panY);
  placed.rotation = rotation;
  placed.trim = {left, top, w - left - ww, h - top - wh};
  // Mirroring is only reported; the turn chosen above ignores it.
  placed.mirrored = IsMirroredOrientation(photo.orientation);

  // The window's own aspect, as large as the frame holds, centred.
  const double scale = std::min(frame.width / ww, frame.height / wh);
  // Continuing the example, the scale from the 2000-pixel window into the 1000-unit frame is 0.5,
  // so the window is drawn at 1000 x 1000.
  const double drawnWidth = ww * scale;
  const double drawnHeight = wh * scale;
  placed.drawn = {frame.x + (frame.width - drawnWidth) / 2,
                  frame.y + (frame.height - drawnHeight) / 2, drawnWidth, drawnHeight};
  return true;
}

}  // namespace studio
