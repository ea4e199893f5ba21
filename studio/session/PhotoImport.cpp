/*
 * Decodes one photograph with the engine's DecodeImage into a given folder and reads back what the
 * composer needs. The request uses fixed file names inside that folder. The engine's reply and the
 * EXIF documents it wrote supply the raw, full and thumbnail sizes. Any failure removes every file
 * in kOutputs from the folder before returning: a failed exchange, a non-zero result code, or a
 * size that reads as below 1.
 */
#include "studio/session/PhotoImport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/JsonKeys.h"
#include "studio/compose/PhotoOrientation.h"
#include "studio/session/ResultText.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

// The files DecodeImage writes for the names chosen below.
constexpr const char* kOutputs[] = {"color.raw", "color_thumb.raw", "gray.raw",
                                    "exif.json", "exif_thumb.json", "exif.json.icc"};

nlohmann::json LoadJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file and an unparsable one both give null, which callers rule out with is_object().
  if (!in) return nullptr;
  // With exceptions off, a parse error yields a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  return doc.is_discarded() ? nlohmann::json() : doc;
}

// EXIF sizes are decimal text; a number is taken too.
int32_t ExifSize(const nlohmann::json& exif, const char* key) {
  const auto it = exif.find(key);
  if (it == exif.end()) return 0;
  // An integer is taken as it is, without the range check applied to text.
  if (it->is_number_integer()) return it->get<int32_t>();
  if (!it->is_string()) return 0;
  // Text is read in base 10, and anything outside 1 to 999999 gives 0. For example, "4000" gives
  // 4000 and "abc" gives 0.
  const long value = std::strtol(it->get<std::string>().c_str(), nullptr, 10);
  return value > 0 && value < 1000000 ? static_cast<int32_t>(value) : 0;
}

int32_t Integer(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  // Any number, not only an integer, is accepted and converted to int32_t. A missing or non-number
  // value gives 0.
  return it != doc.end() && it->is_number() ? it->get<int32_t>() : 0;
}

void RemoveOutputs(const std::string& folder) {
  std::error_code ec;
  // Removal errors are ignored, since a failed decode may not have written every file.
  for (const char* name : kOutputs) fs::remove(fs::path(folder) / name, ec);
}

}  // namespace

bool ImportPhoto(EngineLink& engine, const std::string& source, const std::string& folder,
                 int maxSize, ImportedPhoto& photo, std::string& error) {
  photo = ImportedPhoto();
  const fs::path dir(folder);
  const std::string color = (dir / "color.raw").string();
  const std::string exif = (dir / "exif.json").string();
  // The colour raw path is given both as the colour output and as the destination, so the decoded
  // colour image lands in color.raw.
  const nlohmann::json request = {
      {JKEY_ORIGINAL_IMAGE_PATH, source}, {JKEY_RAW_MAX_SIZE, maxSize},
      {JKEY_COLOR_RAW_IMAGE_PATH, color}, {JKEY_GRAY_RAW_IMAGE_PATH, (dir / "gray.raw").string()},
      {JKEY_DST_RAW_IMAGE_PATH, color},   {JKEY_EXIF_JSON_PATH, exif}};
  const EngineReply reply = engine.Call("DecodeImage", request);
  if (!reply.ok) {
    error = reply.failure;
    RemoveOutputs(folder);
    return false;
  }
  if (reply.Code() != 0) {
    error = DescribeResult(reply.Code(), ResultContext::kImport);
    RemoveOutputs(folder);
    return false;
  }
  const nlohmann::json exifDoc = LoadJson(exif);
  const nlohmann::json thumbDoc = LoadJson((dir / "exif_thumb.json").string());
  PhotoInfo& info = photo.info;
  info.name = fs::path(source).filename().string();
  info.source = source;
  info.rawPath = color;
  info.exifPath = exif;
  info.rawWidth = Integer(reply.document, JKEY_RAW_IMAGE_WIDTH);
  info.rawHeight = Integer(reply.document, JKEY_RAW_IMAGE_HEIGHT);
  info.fullWidth = exifDoc.is_object() ? ExifSize(exifDoc, JKEY_EXIF_PIXEL_WIDTH) : 0;
  info.fullHeight = exifDoc.is_object() ? ExifSize(exifDoc, JKEY_EXIF_PIXEL_HEIGHT) : 0;
  // The orientation is read from the source file itself, not from the EXIF document the engine
  // wrote.
  info.orientation = ReadExifOrientation(source);
  photo.thumbRaw = (dir / "color_thumb.raw").string();
  photo.thumbWidth = thumbDoc.is_object() ? Integer(thumbDoc, JKEY_RAW_IMAGE_WIDTH) : 0;
  photo.thumbHeight = thumbDoc.is_object() ? Integer(thumbDoc, JKEY_RAW_IMAGE_HEIGHT) : 0;
  // Each of the six sizes must be at least 1, even though the engine reported success. A size that
  // is missing or unreadable removes all outputs.
  if (info.rawWidth < 1 || info.rawHeight < 1 || info.fullWidth < 1 || info.fullHeight < 1 ||
      photo.thumbWidth < 1 || photo.thumbHeight < 1) {
    error = "the engine decoded '" + info.name + "' but its size could not be read back";
    RemoveOutputs(folder);
    return false;
  }
  return true;
}

}  // namespace studio
