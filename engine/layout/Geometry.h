// Geometry value types of the page model: page-unit rectangles, points,
// colours and the strips (textures) a photograph is cut into, and the
// thumbnail's size from the paper's. The pixel rectangle, CVPI::Rect, is
// shared with the platform layer (platform/geometry/Rect.h).
// Rectangles are half-open: right and bottom are one past the last pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/geometry/Rect.h"

namespace CVPI {

class GLRect {
 public:
  GLRect() = default;
  GLRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
  virtual ~GLRect() = default;
  GLRect(const GLRect&) = default;
  GLRect& operator=(const GLRect&) = default;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  bool IsEmpty() const { return !(left < right) || !(top < bottom); }
  bool operator==(const GLRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

class Point {
 public:
  Point() = default;
  Point(int32_t px, int32_t py) : x(px), y(py) {}
  virtual ~Point() = default;
  Point(const Point&) = default;
  Point& operator=(const Point&) = default;
  int32_t x = 0;
  int32_t y = 0;
};

class Color {
 public:
  Color() = default;
  explicit Color(int32_t v) : value(v) {}
  virtual ~Color() = default;
  Color(const Color&) = default;
  Color& operator=(const Color&) = default;
  int32_t value = 0;  // 0xRRGGBB
  uint8_t Red() const { return static_cast<uint8_t>((value >> 16) & 0xFF); }
  uint8_t Green() const { return static_cast<uint8_t>((value >> 8) & 0xFF); }
  uint8_t Blue() const { return static_cast<uint8_t>(value & 0xFF); }
};

// One horizontal strip of a photograph in display orientation (240 rows of
// texture space, fewer for none). Copies are deep: the pixels are copied.
class TextureBox {
 public:
  TextureBox() = default;
  virtual ~TextureBox() = default;
  TextureBox(const TextureBox& other);
  TextureBox& operator=(const TextureBox& other);
  TextureBox(TextureBox&&) noexcept = default;
  TextureBox& operator=(TextureBox&&) noexcept = default;

  int32_t reserved0 = 0;
  int32_t index = 0;
  Rect textureRect;      // {0, top, texture width, bottom} in texture space
  GLRect textureCoords;  // textureRect / (texture width, texture height)
  int32_t rotation = 0;
  std::unique_ptr<uint8_t[]> pixels;  // 4 channels, textureRect size; none until loaded
  uint64_t pixelBytes = 0;
  Rect sourceRect;        // the part of the unrotated raw file the strip shows
  std::string cachePath;  // empty unless the strip was written to a cache file
  int32_t reserved1 = 0;

  bool HasPixels() const { return pixels != nullptr && pixelBytes != 0; }
  void ReleasePixels() {
    pixels.reset();
    pixelBytes = 0;
  }
};

}  // namespace CVPI

// Scaled point (outside the CVPI namespace, as the layout code names it).
class GLPoint {
 public:
  GLPoint() = default;
  GLPoint(double px, double py) : x(px), y(py) {}
  virtual ~GLPoint() = default;
  GLPoint(const GLPoint&) = default;
  GLPoint& operator=(const GLPoint&) = default;
  double x = 0;
  double y = 0;
};

// Largest thumbnail side in pixels (the thumbnail is one memory bitmap).
inline constexpr int32_t kMaxThumbnailSide = 32767;

// Thumbnail size from the paper size (page units) and the thumbnail's
// longer side m (pixels): the scale in pixels per page unit and the
// bitmap's width and height. False when the paper is not positive and
// finite or a side would be outside 1..kMaxThumbnailSide.
bool ThumbnailGeometry(double paperWidth, double paperHeight, int32_t m, double& scale,
                       int32_t& width, int32_t& height);
