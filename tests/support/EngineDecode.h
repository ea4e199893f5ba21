// A photograph decoded by DecodeImage through a running engine, as the front
// end does before it lays out or prints a page: the request naming the four
// output files and the decoded size from the reply.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/JsonParameter.h"
#include "tests/support/RenderhostProcess.h"

namespace testsupport {

// The files DecodeImage writes for one photograph.
struct DecodeOutputs {
  std::string color;    // JKEY_COLOR_RAW_IMAGE_PATH
  std::string gray;     // JKEY_GRAY_RAW_IMAGE_PATH
  std::string exif;     // JKEY_EXIF_JSON_PATH
  std::string preview;  // JKEY_DST_RAW_IMAGE_PATH, the preview's base
};

// folder/<tag>_color.raw, _gray.raw, _exif.json and _preview.raw.
DecodeOutputs DecodeOutputsIn(const std::string& folder, const std::string& tag);

// The DecodeImage request for source reduced to at most maxSize pixels on
// its longer side (0: full size).
JsonParameter DecodeRequest(const std::string& source, int maxSize, const DecodeOutputs& outputs);

struct DecodedPhoto {
  DecodeOutputs files;
  int32_t width = 0;  // decoded size (JKEY_RAW_IMAGE_WIDTH / HEIGHT)
  int32_t height = 0;
  bool ok = false;      // a reply with RESULT_KEY 0 came
  std::string failure;  // otherwise: the reply, or "no reply"
};

// Sends the request for source to engine and reads the decoded size.
DecodedPhoto DecodePhoto(RenderhostProcess& engine, const std::string& source, int maxSize,
                         const DecodeOutputs& outputs);

}  // namespace testsupport
