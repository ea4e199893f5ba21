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
// A "256_W_H" key's width and height; false for any other key.
inline bool ParseUserSizeKey(const std::string& key, double& width, double& height) {
  if (key.rfind("256_", 0) != 0) return false;
  const std::size_t sep = key.find('_', 4);
  if (sep == std::string::npos) return false;
  width = ParseNumber(key.substr(4, sep - 4));
  height = ParseNumber(key.substr(sep + 1));
  return true;
}

}  // namespace catalogunits
