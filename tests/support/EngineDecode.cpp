/*
 * Builds the four DecodeImage output paths from a folder and tag, puts them and the source into a
 * JSON request, and sends it to a running engine. The decoded size is then read from the engine's
 * reply. For example, folder /w with tag a gives /w/a_color.raw.
 */
#include "tests/support/EngineDecode.h"

#include "engine/core/JsonKeys.h"

namespace testsupport {

DecodeOutputs DecodeOutputsIn(const std::string& folder, const std::string& tag) {
  const std::string base = folder + "/" + tag;
  return {base + "_color.raw", base + "_gray.raw", base + "_exif.json", base + "_preview.raw"};
}

JsonParameter DecodeRequest(const std::string& source, int maxSize, const DecodeOutputs& outputs) {
  JsonParameter doc;
  doc.SetString(JKEY_ORIGINAL_IMAGE_PATH, source);
  doc.SetNumber(JKEY_RAW_MAX_SIZE, maxSize);
  doc.SetString(JKEY_COLOR_RAW_IMAGE_PATH, outputs.color);
  doc.SetString(JKEY_GRAY_RAW_IMAGE_PATH, outputs.gray);
  doc.SetString(JKEY_EXIF_JSON_PATH, outputs.exif);
  doc.SetString(JKEY_DST_RAW_IMAGE_PATH, outputs.preview);
  return doc;
}

DecodedPhoto DecodePhoto(RenderhostProcess& engine, const std::string& source, int maxSize,
                         const DecodeOutputs& outputs) {
  DecodedPhoto photo;
  photo.files = outputs;
  const auto reply =
      engine.Call("DecodeImage", DecodeRequest(source, maxSize, outputs).Serialize());
  if (!reply) {
    photo.failure = "no reply";
    return photo;
  }
  // ok holds only when RESULT_KEY is 0. The width and height are read from the same reply in
  // either case.
  photo.ok = reply->GetNumber(RESULT_KEY) == 0;
  if (!photo.ok) photo.failure = reply->Serialize();
  photo.width = reply->GetInt(JKEY_RAW_IMAGE_WIDTH);
  photo.height = reply->GetInt(JKEY_RAW_IMAGE_HEIGHT);
  return photo;
}

}  // namespace testsupport
