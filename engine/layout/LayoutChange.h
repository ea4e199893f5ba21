// CreateThumbnail: draws a page document into a small raw ARGB image for
// the front end's preview.
//
// Request: JKEY_PAGE_JSON_PATH, the page document, whose JKEY_PAGE_THUMBNAIL
// names the output file (JKEY_DST_RAW_IMAGE_PATH) and the longer side in
// pixels (JKEY_RAW_MAX_SIZE, 1..32767). Reply: JKEY_RAW_MAX_SIZE,
// JKEY_RAW_IMAGE_WIDTH, JKEY_RAW_IMAGE_HEIGHT and JKEY_DST_RAW_IMAGE_PATH.
// The file holds width x height pixels, bytes A, R, G, B, rows top first,
// no header; it is written whole (through a temporary file renamed over
// it) or not at all.
//
// Errors: 0x200000 page preparation failed (unreadable document, unknown
// layout or colour type, absurd sizes, missing EXIF document or raw file);
// 0x20000000 the thumbnail could not be drawn or written; colour matching
// adds its own codes. A thumbnail never reads or writes the print job's
// progress record.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/layout/PageDrawer.h"

class LayoutChange : public PageDrawer {
 public:
  using PageDrawer::PageDrawer;
  bool IsPrinting() const override { return false; }

  // The whole command body; 0 or -1.
  int32_t CreateThumbnail(JsonParameter& request);

  const std::vector<uint8_t>& Pixels() const { return pixels_; }

 private:
  bool DrawThumbnail(const JsonParameter& document);
  void ConvertFlatColorsForDisplay(const JsonParameter& document);
  void ApplyVirtualPaper();
  bool PostProcess(const std::string& pagePath, const JsonParameter& document);
  bool WriteThumbnail() const;

  std::vector<uint8_t> pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  double scale_ = 1.0;
};

// Registers CreateThumbnail and the LayoutChange family's object.
void RegisterLayoutCommands();
