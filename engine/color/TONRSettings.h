// The monochrome toning settings of a page: the record the page model keeps
// per page and the toning engine converts with. It lives beside the other
// colour records so that they need nothing from the toning engine itself.
#pragma once

#include <cstdint>

// The ten user settings plus the record's mode and trailing field, in the
// order the page model stores them.
struct TONRParameters {
  int32_t mode = 3;            // always 3; 0..3 accepted
  int32_t circleX = 0;         // toning point, -75..75 (a* axis)
  int32_t circleY = 0;         // toning point, -75..75 (b* axis)
  int32_t toneType = 180;      // acts as gamma: 140, 160, 180, 200, 220, 240
  int32_t brightness = 0;      // -25..25
  int32_t contrast = 0;        // -25..25
  int32_t shadow = 0;          // -25..25
  int32_t highlight = 0;       // -25..25
  int32_t maxDensity = 0;      // -50..0
  int32_t highlightPoint = 0;  // 0 or 1
  int32_t colorToning = 255;   // carried for the page model; not read here
};
