// Units and identifier text of the media cache. Lengths are 1/360 inch in
// the cache and 0.1 mm in the driver; identifiers are decimal strings.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace catalogunits {

inline int64_t RoundHalfUp(double v) {
  if (!std::isfinite(v)) return 0;
  if (v > 9.0e18) return INT64_MAX;
  if (v < -9.0e18) return INT64_MIN;
  return static_cast<int64_t>(std::floor(v + 0.5));
}
inline int32_t RoundHalfUp32(double v) {
  const int64_t r = RoundHalfUp(v);
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}

// 0.1 mm -> 1/360 inch for a maximum: never converts back above v.
inline int32_t MaximumToUnits(int32_t v) {
  const double u = v * 360.0 / 254.0;
  const int64_t r = RoundHalfUp(u);
  if (v < RoundHalfUp(r * 254.0 / 360.0)) return static_cast<int32_t>(std::floor(u));
  return static_cast<int32_t>(r);
}
// 0.1 mm -> 1/360 inch for a minimum: never converts back below v.
inline int32_t MinimumToUnits(int32_t v) {
  const double u = v * 360.0 / 254.0;
  const int64_t r = RoundHalfUp(u);
  if (RoundHalfUp(r * 254.0 / 360.0) < v) return static_cast<int32_t>(std::ceil(u));
  return static_cast<int32_t>(r);
}
// 1/360 inch -> 0.1 mm, rounded half up.
inline int32_t UnitsToTenthMm(double units) { return RoundHalfUp32(units * 254.0 / 360.0); }
// 0.1 mm -> 1/360 inch, rounded half up.
inline int32_t TenthMmToUnits(double tenthMm) { return RoundHalfUp32(tenthMm * 360.0 / 254.0); }

// "256_" + width + "_" + height, each rounded half up (1/360 inch).
inline std::string UserSizeKey(double width, double height) {
  return "256_" + std::to_string(RoundHalfUp(width)) + "_" + std::to_string(RoundHalfUp(height));
}
// An identifier as the cache writes it.
inline std::string IdText(double id) { return std::to_string(RoundHalfUp(id)); }
// A decimal string read back; 0 when it is not a number.
inline double ParseNumber(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return std::isfinite(v) ? v : 0;
}
// Numbers read back from a cache file are outside input: each is checked
// against these bounds before any arithmetic.
// Longest length, in 1/360 inch (about 140 m): far beyond any roll, small
// enough that sums and products of lengths stay exact in 32 bits and doubles.
inline constexpr double kMaxLength = 2.0e6;
// Largest identifier (media, size, source with its expansion and feed bits,
// colour, quality, option value).
inline constexpr double kMaxIdentifier = 16777215;

inline bool IsLength(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxLength; }
inline bool IsIdentifier(double v) { return std::isfinite(v) && v >= -1 && v <= kMaxIdentifier; }
// An identifier read back, -1 ("none") when it is out of range.
inline int32_t IdentifierOrNone(double v) {
  return IsIdentifier(v) ? static_cast<int32_t>(RoundHalfUp(v)) : -1;
}

// A "256_W_H" key's width and height; false for any other key and for a
// width or height that is not a positive length.
inline bool ParseUserSizeKey(const std::string& key, double& width, double& height) {
  if (key.rfind("256_", 0) != 0) return false;
  const std::size_t sep = key.find('_', 4);
  if (sep == std::string::npos) return false;
  const double w = ParseNumber(key.substr(4, sep - 4));
  const double h = ParseNumber(key.substr(sep + 1));
  if (!(w > 0 && h > 0 && IsLength(w) && IsLength(h))) return false;
  width = w;
  height = h;
  return true;
}

}  // namespace catalogunits
