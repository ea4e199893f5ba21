// A page document with one photograph at a fixed place on the resolved
// paper, for the catalogue tests that print.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/core/JsonKeys.h"
#include "tests/print/PrintSession.h"

namespace catalogtest {

// Builds a portrait page with one photograph. Its paper width and height are copied from the
// resolved paper info, which is also embedded whole, so the page matches the resolution.
inline nlohmann::json PageDocument(const nlohmann::json& paperInfo, const printtest::Photo& photo) {
  using json = nlohmann::json;
  // The photograph as the print test session prepared it: decoded raw file, EXIF document, source
  // path and pixel size.
  const json image = {{JKEY_EXIF_JSON_PATH, photo.exif},
                      {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                      {JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                      {JKEY_RAW_IMAGE_WIDTH, photo.width},
                      {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
  // One element, 600 by 400 at (100, 150), unrotated and untrimmed.
  const json element = {{JKEY_IMAGE_LOCATION_X, 100},     {JKEY_IMAGE_LOCATION_Y, 150},
                        {JKEY_IMAGE_LOCATION_WIDTH, 600}, {JKEY_IMAGE_LOCATION_HEIGHT, 400},
                        {JKEY_IMAGE_ROTATION, 0},         {JKEY_IMAGE_TRIMMING_LEFT, 0},
                        {JKEY_IMAGE_TRIMMING_TOP, 0},     {JKEY_IMAGE_TRIMMING_RIGHT, 0},
                        {JKEY_IMAGE_TRIMMING_BOTTOM, 0},  {JKEY_IMAGE_IMAGE, image}};
  // Layout and colour type 0 and zero margins. There is no background print, though white is
  // given, and no frame line.
  return {{JKEY_PAGE_LAYOUT_TYPE, 0},
          {JKEY_PAGE_COLOR_TYPE, 0},
          {JKEY_PAGE_PAPER_WIDTH, paperInfo[JKEY_PRINTER_PAPER_WIDTH]},
          {JKEY_PAGE_PAPER_HEIGHT, paperInfo[JKEY_PRINTER_PAPER_HEIGHT]},
          {JKEY_PAGE_LANDSCAPE, false},
          {JKEY_PRINTER_PAPERINFO, paperInfo},
          {JKEY_PAGE_MARGIN_LEFT, 0},
          {JKEY_PAGE_MARGIN_TOP, 0},
          {JKEY_PAGE_MARGIN_RIGHT, 0},
          {JKEY_PAGE_MARGIN_BOTTOM, 0},
          {JKEY_PAGE_PRINT_BACK, false},
          {JKEY_PAGE_BACK_COLOR, 0xFFFFFF},
          {JKEY_PAGE_PRINT_FRAME_LINE, false},
          {JKEY_PAGE_FRAME_LINE_COLOR, 0},
          {JKEY_PAGE_FRAME_LINE_THICKNESS, 0},
          {JKEY_PAGE_IMAGE_LAYOUT_LIST, json::array({element})}};
}

}  // namespace catalogtest
