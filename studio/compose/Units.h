// Page units: the studio asks the printer catalogue for lengths at a target
// resolution of 360 per inch, so every length of its page documents is in
// 1/360 inch.
#pragma once

namespace studio {

inline constexpr int kPageUnitsPerInch = 360;

constexpr double MmToUnits(double mm) { return mm * kPageUnitsPerInch / 25.4; }
constexpr double UnitsToMm(double units) { return units * 25.4 / kPageUnitsPerInch; }

}  // namespace studio
