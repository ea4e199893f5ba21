/*
 * Pure functions for the print job: rounding to device pixels, the EXIF depth, driver colour
 * choices, the landscape turn, strip clipping, the paper comparison, the scale and borderless
 * centring. Each one reads only its arguments and writes only its outputs, so they can be called
 * in any order.
 */
#include "engine/print/PrintRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/JsonKeys.h"

namespace printrules {

// Rounds half up: 100 units at 600 dpi is 166.67, which becomes 167.
int32_t LayoutToDevice(double v, int32_t dpi) {
  return static_cast<int32_t>(std::floor(v * dpi / 360.0 + 0.5));
}

// Leading whitespace and trailing spaces or tabs are allowed. Any other character, as in "16 bit",
// reads as not 16, and a missing member gives empty text and so false.
bool ExifSays16Bits(const JsonParameter& exif) {
  if (exif.IsNumber(JKEY_EXIF_BITS_PER_COLOR)) return exif.GetInt(JKEY_EXIF_BITS_PER_COLOR) == 16;
  const std::string text = exif.GetString(JKEY_EXIF_BITS_PER_COLOR);
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  return end && *end == '\0' && v == 16;
}

// Only the driver-managed type looks at the photograph: intent 1 gives 0, intent 2 gives 1 and any
// other nonzero intent gives 4. With intent 0, a kind of 1 or 3 on an Adobe RGB printer gives 1;
// otherwise an earlier 1 is kept, so one such photograph fixes the page at 1.
int DriverColorMode(PageColorType colorType, int directIntent, int d, bool printerAdobeRGB,
                    int modeSoFar) {
  switch (colorType) {
    case PageColorType::kDriverManaged:
      if (directIntent == 1) return 0;
      if (directIntent == 2) return 1;
      if (directIntent != 0) return 4;
      if ((d == 1 || d == 3) && printerAdobeRGB) return 1;
      return modeSoFar == 1 ? 1 : 0;
    case PageColorType::kEnhancedFirst:
    case PageColorType::kEnhancedSecond: return 1;
    case PageColorType::kTONR: return 2;
    case PageColorType::kProfileManaged: return 3;
    default: return 4;  // grayscale
  }
}

// Enhanced types take the highest offered of 9, 6 and 5, whatever the mode. Otherwise mode 0 gives
// 5, or 1 when 5 is not offered.
int DriverColorValue(int driverColorMode, PageColorType colorType, bool offered5, bool offered6,
                     bool offered9) {
  if (IsEnhanced(colorType)) {
    if (offered9) return 9;
    if (offered6) return 6;
    if (offered5) return 5;
    return kUnavailable;
  }
  switch (driverColorMode) {
    case 2: return kNothingToSet;
    case 0: return offered5 ? 5 : 1;
    case 3: return 2;
    case 1: return 7;
    default: return 1;
  }
}

// Each half is taken in integers before subtracting: a 101 x 50 page at the origin turns to left
// 25, top -25, 50 wide and 101 high.
CVPI::GLRect TurnPageRect(const CVPI::GLRect& page) {
  const auto pw = static_cast<int64_t>(page.Width());
  const auto ph = static_cast<int64_t>(page.Height());
  const double left = page.left + static_cast<double>(pw / 2) - static_cast<double>(ph / 2);
  const double top = page.top + static_cast<double>(ph / 2) - static_cast<double>(pw / 2);
  return CVPI::GLRect(left, top, left + static_cast<double>(ph), top + static_cast<double>(pw));
}

// Each clipped edge is mapped back by its fraction of D, rounded. For example, D from 100 to 300,
// a strip 1000 wide and a page 250 wide give V from 100 to 250 and S from 0 to 750.
bool VisiblePart(const CVPI::Rect& d, int32_t w, int32_t h, int32_t pageW, int32_t pageH,
                 CVPI::Rect& v, CVPI::Rect& s) {
  v.left = std::max(d.left, 0);
  v.top = std::max(d.top, 0);
  v.right = std::min(d.right, pageW);
  v.bottom = std::min(d.bottom, pageH);
  if (v.Width() < 1 || v.Height() < 1 || d.Width() <= 0 || d.Height() <= 0 || w <= 0 || h <= 0) {
    return false;
  }
  const auto part = [](int32_t edge, int32_t origin, int32_t extent, int32_t size) {
    return static_cast<int32_t>(
        std::floor(static_cast<double>(edge - origin) / static_cast<double>(extent) * size + 0.5));
  };
  s.left = part(v.left, d.left, d.Width(), w);
  s.right = part(v.right, d.left, d.Width(), w);
  s.top = part(v.top, d.top, d.Height(), h);
  s.bottom = part(v.bottom, d.top, d.Height(), h);
  return s.Width() >= 1 && s.Height() >= 1;
}

bool UserPaperDiffers(double pageWidth, double pageHeight, double requestWidth,
                      double requestHeight, bool landscape) {
  if (landscape) std::swap(requestWidth, requestHeight);
  return static_cast<int64_t>(pageWidth) != static_cast<int64_t>(requestWidth) ||
         static_cast<int64_t>(pageHeight) != static_cast<int64_t>(requestHeight);
}

double PrintScale(double deviceWidth, double pageWidth, double pageHeight, bool landscape) {
  const double across = landscape ? pageHeight : pageWidth;
  return across > 0 ? deviceWidth / across : 0.0;
}

// Halves round away from zero: a doubled offset of 3 shifts by 2, and one of -3 shifts by -2.
DeviceShift CentreOnSheet(const CVPI::Rect& paper, const CVPI::Rect& sheet) {
  // Twice the centres, to stay in integers.
  const int64_t dx = int64_t{sheet.left} + sheet.right - paper.left - paper.right;
  const int64_t dy = int64_t{sheet.top} + sheet.bottom - paper.top - paper.bottom;
  const auto half = [](int64_t v) {
    return static_cast<int32_t>(v >= 0 ? (v + 1) / 2 : -((-v + 1) / 2));
  };
  return {half(dx), half(dy)};
}

}  // namespace printrules
