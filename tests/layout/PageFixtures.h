// Page documents and decoded photographs for the page-path tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include "engine/core/JsonKeys.h"
#include "engine/core/JsonParameter.h"

namespace pagetest {

// A photograph decoded by DecodeImage (through the real engine) into a folder.
struct Decoded {
  std::string exifPath;     // JKEY_EXIF_JSON_PATH
  std::string colorPath;    // decoded raw file
  // Left at its empty default, and ImageDocument does not write it; the page-path tests set it
  // when a preview is needed.
  std::string previewPath;  // base of the preview raw file (JKEY_DST_RAW_IMAGE_PATH)
  // Default 0. ImageDocument writes these as JKEY_RAW_IMAGE_WIDTH and JKEY_RAW_IMAGE_HEIGHT.
  int32_t width = 0;        // decoded size
  int32_t height = 0;
};

// A placed photograph of a page document.
struct Placement {
  // Layout units. The page reader turns these into the rectangle {x, y, x + w, y + h}, so 5, 6, 7,
  // 8 reads back as {5, 6, 12, 14}.
  double x = 0, y = 0, w = 0, h = 0;
  // Degrees, clockwise. The reader keeps trimming only for quarter turns: 45 stores zero trimming,
  // and -90 behaves as 270.
  int32_t rotation = 0;
  // Trims as seen on the page. The reader turns them into the photograph's own orientation, so at
  // 90 degrees the stored left is the page's top.
  int32_t trimLeft = 0, trimTop = 0, trimRight = 0, trimBottom = 0;
  Decoded photo;
};

struct Page {
  int layoutType = 0;
  int colorType = 4;
  double paperW = 3000, paperH = 2000;
  bool landscape = false;
  // When landscape is set, the reader exchanges these pairwise: 10, 20, 30, 40 are read as {20,
  // 10, 40, 30}.
  double printerMargins[4] = {0, 0, 0, 0};  // portrait l, t, r, b
  // Read unchanged in either orientation.
  double pageMargins[4] = {0, 0, 0, 0};
  bool printBack = true;
  int32_t backColor = 0xFFFFFF;
  bool frameLines = false;
  int32_t frameColor = 0;
  int32_t frameThickness = 0;
  // May be empty: the document still carries an empty list, and the reader accepts a page with no
  // photographs.
  std::vector<Placement> images;
  std::string thumbnailPath;
  int32_t thumbnailSize = 300;
};

// Only these four keys are written. colorPath goes under JKEY_DST_RAW_IMAGE_PATH, so the page
// refers to the decoded raw file.
inline JsonParameter ImageDocument(const Decoded& photo) {
  JsonParameter d;
  d.SetString(JKEY_EXIF_JSON_PATH, photo.exifPath);
  d.SetString(JKEY_DST_RAW_IMAGE_PATH, photo.colorPath);
  d.SetNumber(JKEY_RAW_IMAGE_WIDTH, photo.width);
  d.SetNumber(JKEY_RAW_IMAGE_HEIGHT, photo.height);
  return d;
}

// Each call builds a fresh document, so a test can Remove keys from it without touching the Page.
// The printer margins go into the nested JKEY_PRINTER_PAPERINFO object, which the reader requires
// (ReadPage returns -1 without it), while the page margins stay at the top level.
inline JsonParameter PageDocument(const Page& p) {
  JsonParameter d;
  d.SetNumber(JKEY_PAGE_LAYOUT_TYPE, p.layoutType);
  d.SetNumber(JKEY_PAGE_COLOR_TYPE, p.colorType);
  d.SetNumber(JKEY_PAGE_PAPER_WIDTH, p.paperW);
  d.SetNumber(JKEY_PAGE_PAPER_HEIGHT, p.paperH);
  d.SetBool(JKEY_PAGE_LANDSCAPE, p.landscape);
  JsonParameter paper;
  paper.SetNumber(JKEY_PRINTER_PAPER_MARGIN_LEFT, p.printerMargins[0]);
  paper.SetNumber(JKEY_PRINTER_PAPER_MARGIN_TOP, p.printerMargins[1]);
  paper.SetNumber(JKEY_PRINTER_PAPER_MARGIN_RIGHT, p.printerMargins[2]);
  paper.SetNumber(JKEY_PRINTER_PAPER_MARGIN_BOTTOM, p.printerMargins[3]);
  d.SetDocument(JKEY_PRINTER_PAPERINFO, paper);
  d.SetNumber(JKEY_PAGE_MARGIN_LEFT, p.pageMargins[0]);
  d.SetNumber(JKEY_PAGE_MARGIN_TOP, p.pageMargins[1]);
  d.SetNumber(JKEY_PAGE_MARGIN_RIGHT, p.pageMargins[2]);
  d.SetNumber(JKEY_PAGE_MARGIN_BOTTOM, p.pageMargins[3]);
  d.SetBool(JKEY_PAGE_PRINT_BACK, p.printBack);
  d.SetNumber(JKEY_PAGE_BACK_COLOR, p.backColor);
  d.SetBool(JKEY_PAGE_PRINT_FRAME_LINE, p.frameLines);
  d.SetNumber(JKEY_PAGE_FRAME_LINE_COLOR, p.frameColor);
  d.SetNumber(JKEY_PAGE_FRAME_LINE_THICKNESS, p.frameThickness);
  std::vector<JsonParameter> list;
  // One entry per placement, in the order of p.images, each with its photograph nested under
  // JKEY_IMAGE_IMAGE.
  for (const Placement& i : p.images) {
    JsonParameter e;
    e.SetNumber(JKEY_IMAGE_LOCATION_X, i.x);
    e.SetNumber(JKEY_IMAGE_LOCATION_Y, i.y);
    e.SetNumber(JKEY_IMAGE_LOCATION_WIDTH, i.w);
    e.SetNumber(JKEY_IMAGE_LOCATION_HEIGHT, i.h);
    e.SetNumber(JKEY_IMAGE_ROTATION, i.rotation);
    e.SetNumber(JKEY_IMAGE_TRIMMING_LEFT, i.trimLeft);
    e.SetNumber(JKEY_IMAGE_TRIMMING_TOP, i.trimTop);
    e.SetNumber(JKEY_IMAGE_TRIMMING_RIGHT, i.trimRight);
    e.SetNumber(JKEY_IMAGE_TRIMMING_BOTTOM, i.trimBottom);
    e.SetDocument(JKEY_IMAGE_IMAGE, ImageDocument(i.photo));
    list.push_back(e);
  }
  // Written even when empty.
  d.SetDocumentList(JKEY_PAGE_IMAGE_LAYOUT_LIST, list);
  JsonParameter thumb;
  thumb.SetString(JKEY_DST_RAW_IMAGE_PATH, p.thumbnailPath);
  thumb.SetNumber(JKEY_RAW_MAX_SIZE, p.thumbnailSize);
  d.SetDocument(JKEY_PAGE_THUMBNAIL, thumb);
  return d;
}

// A file read whole.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  // Binary mode keeps the bytes untranslated. If the file cannot be opened, the iterators meet at
  // once and the result is an empty vector.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

}  // namespace pagetest
