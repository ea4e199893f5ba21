// The one integer rectangle of the engine and the platform layer: pixel
// rectangles of the page model, strips and trimming insets, the regions
// the image operations read and blur, the boxes of the memory drawing
// surface and the device rectangles of the print device.
//
// Half-open: left and top are the first column and row inside, right and
// bottom one past the last; width = right - left. Empty when either side
// is not positive.
//
// Header-only and free of engine headers, so that every folder may include
// it: the platform layer (which never includes engine headers) as well as
// every engine library. It keeps the page model's name, CVPI::Rect.
#pragma once

#include <algorithm>
#include <cstdint>

namespace CVPI {

class Rect {
 public:
  Rect() = default;
  Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  virtual ~Rect() = default;
  Rect(const Rect&) = default;
  Rect& operator=(const Rect&) = default;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int64_t Width() const { return static_cast<int64_t>(right) - left; }
  int64_t Height() const { return static_cast<int64_t>(bottom) - top; }
  bool IsEmpty() const { return left >= right || top >= bottom; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// The common part of two rectangles; {0, 0, 0, 0} when they do not overlap.
inline Rect Intersect(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

}  // namespace CVPI
