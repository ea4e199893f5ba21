// The print job's arithmetic and decisions, kept apart from the job so each
// rule can be checked on its own: layout units to device pixels, the print
// depth, the driver colour mode, the part of a strip that is visible on the
// page, the landscape turn of the page rectangle and the user-paper check.
#pragma once

#include <cstdint>
#include <string>

#include "engine/color/ColorSettings.h"
#include "engine/core/JsonParameter.h"
#include "engine/layout/Geometry.h"

namespace printrules {

// v (1/360 inch) -> floor(v x dpi / 360 + 0.5).
int32_t LayoutToDevice(double v, int32_t dpi);

// Whether an EXIF document says 16 bits per colour (the value may be text
// or a number).
bool ExifSays16Bits(const JsonParameter& exif);

// The driver colour mode after one photograph: colorType of the page,
// directIntent of the page, d the photograph's standard-profile kind (0 when
// it has no profile, 4 read as 0), whether the printer is in Adobe RGB, and
// the mode so far.
int DriverColorMode(PageColorType colorType, int directIntent, int d, bool printerAdobeRGB,
                    int modeSoFar);

// The colour-mode value handed to the driver for a driver colour mode.
// offered(v) tells whether the driver offers value v. Returns the value,
// kNothingToSet for mode 2 (TONR sets its own), or kUnavailable when an
// enhanced mode finds none of its values.
inline constexpr int kNothingToSet = -1;
inline constexpr int kUnavailable = -2;
int DriverColorValue(int driverColorMode, PageColorType colorType, bool offered5, bool offered6,
                     bool offered9);

// Landscape: the page rectangle turned about its centre (integer halves,
// rounded toward zero).
CVPI::GLRect TurnPageRect(const CVPI::GLRect& page);

// The visible part of a strip: D the destination in device pixels, w x h
// the strip in pixels, pageW x pageH the page in device pixels. False when
// the visible part is less than one pixel wide or high (nothing to draw);
// otherwise V (device) and S (strip pixels).
bool VisiblePart(const CVPI::Rect& d, int32_t w, int32_t h, int32_t pageW, int32_t pageH,
                 CVPI::Rect& v, CVPI::Rect& s);

// User-defined paper: whether the page document's size (as integers)
// differs from the request's (exchanged when landscape).
bool UserPaperDiffers(double pageWidth, double pageHeight, double requestWidth,
                      double requestHeight, bool landscape);

// Borderless (border type 1): the page is enlarged past the sheet by the
// driver's overspray, and the enlargement is centred: the shift in device
// pixels that puts the centre of `paper` (where the page's paper lands, as
// laid out) on the centre of `sheet` (both in device pixels of the drawing
// origin), rounded to whole pixels, halves away from the top-left.
struct DeviceShift {
  int32_t x = 0, y = 0;
};
DeviceShift CentreOnSheet(const CVPI::Rect& paper, const CVPI::Rect& sheet);

// Scale s of layout units per page unit.
double PrintScale(double deviceWidth, double pageWidth, double pageHeight, bool landscape);

}  // namespace printrules
