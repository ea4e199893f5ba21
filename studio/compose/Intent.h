// What a person asks to print, before any page document exists: the
// photographs, how each page is laid out, how each photograph sits in its
// frame and the colour mode of each page. The composer (PageComposer.h)
// turns an intent into page documents; the command line and the studio's
// server build intents from their own input (IntentJson.h).
//
// Lengths are page units: 1/360 inch, the unit the studio asks the printer
// catalogue for (Units.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace studio {

// A photograph as the engine decoded it (DecodeImage), with what the page
// document needs to name it.
struct PhotoInfo {
  std::string name;      // shown to people (the file name)
  std::string source;    // the full-size file the print job decodes
  std::string rawPath;   // decoded colour raw file (its "_thumb" preview beside it)
  std::string exifPath;  // EXIF document written by DecodeImage
  int32_t rawWidth = 0;  // decoded size, stored orientation
  int32_t rawHeight = 0;
  int32_t fullWidth = 0;  // full-size pixels, stored orientation
  int32_t fullHeight = 0;
  int orientation = 1;  // EXIF orientation 1..8
};

enum class FitMode {
  kFill,  // trimmed to the frame's aspect, covering the frame
  kFit,   // whole photograph, letterboxed inside the frame
};

// Pan and zoom inside a frame. zoom 1 shows the largest window the fit mode
// allows; 2 shows half of it. pan -1..1 moves the window from one edge of
// what the zoom leaves over to the other (0 = centred).
struct Crop {
  double zoom = 1.0;
  double panX = 0.0;
  double panY = 0.0;
};

// One photograph in one frame.
struct Placement {
  int photo = -1;  // index into the photograph list; -1 leaves the frame empty
  FitMode fit = FitMode::kFill;
  Crop crop;
  int rotation = 0;        // the person's own quarter turns, clockwise, after EXIF
  bool autoRotate = true;  // turn a quarter when the frame's orientation fits better
};

// A rectangle in page units.
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
};

enum class LayoutKind {
  kSingle,        // one frame: the page less the layout margin
  kGrid,          // rows x columns of equal frames with a gutter
  kContactSheet,  // a grid of small landscape cells, as many rows as fit
  kFree,          // frames given by the caller, on the sheet
};

struct Layout {
  LayoutKind kind = LayoutKind::kSingle;
  int rows = 1;
  int columns = 1;
  double gutter = 0;  // between frames
  double margin = 0;  // inside the printable area (page edge on borderless paper)
  // kFree: frames in sheet coordinates (from the sheet's top-left corner,
  // in the page's orientation).
  std::vector<Box> frames;
};

enum class ColorMode {
  kColor,    // printer-managed colour (page colour type 0); where the printer does
             // not manage colour for the media, matched to its profile (3)
  kManaged,  // matched to the media's printer profile (3)
  kGray,     // grayscale (1)
  kToned,    // toned monochrome (2)
  kEnhance,  // automatic enhancement (4)
  kVivid,    // vivid enhanced colour (5)
};

// Toned monochrome settings, ranges as the engine takes them.
struct Toning {
  int circleX = 0;  // toning colour point, -75..75
  int circleY = 0;
  int gamma = 180;     // tone type: 140, 160, 180, 200, 220 or 240
  int brightness = 0;  // -25..25
  int contrast = 0;
  int shadow = 0;
  int highlight = 0;
  int maxDensity = 0;      // -50..0
  int highlightPoint = 0;  // 0 or 1
};

struct PageIntent {
  Layout layout;
  std::vector<Placement> placements;  // in frame order; missing ones are empty frames
  bool landscape = false;
  ColorMode color = ColorMode::kColor;
  Toning toning;
  int renderingIntent = 0;  // managed colour: 0 perceptual .. 3 absolute colorimetric
  bool frameLines = false;
  double frameLineThickness = 0;  // page units
  uint32_t frameLineColor = 0x000000;
  bool printBackground = false;
  uint32_t backgroundColor = 0xFFFFFF;
};

}  // namespace studio
