/*
 * Implements the helpers declared for the colour-change commands and page drawing. Single colours
 * are packed into small 8-bit ARGB images (alpha byte first, then red, green, blue), so that the
 * monochrome engine and the colour-matching step lists that process photographs can convert them;
 * the pixels are then unpacked back into 0xRRGGBB values. A ColorMatchManager adds the steps to a
 * list, and the list is resolved before ApplyMatchSteps runs it. The preview commands load a raw
 * file whose byte count must equal the document's size and save their result through a temporary
 * file that is renamed over the destination.
 */
#include "engine/tone/ColorChangeHelpers.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "engine/color/ColorMatchManager.h"
#include "engine/color/ICMProfile.h"
#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/PathHelpers.h"
#include "engine/image/CVTanuFile.h"
#include "engine/image/ImageRep.h"
#include "engine/tone/TONRApply.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TempFiles.h"

namespace {

// Bytes per pixel in every buffer here: byte 0 is alpha, bytes 1 to 3 are red, green and blue,
// which is the order ColorsOf and the TONR loop read back.
constexpr uint32_t kArgbBytes = 4;
// Hidden name of a result being written, before it replaces the destination.
constexpr char kPartialPrefix[] = ".quillot-partial-";

// Colour types of JKEY_PAGE_COLOR_TYPE and the raw file each previews.
const char* SourceKeyFor(int colorType) {
  // Any other value, including negative ones, gives nullptr, and LoadSourceImage turns that into
  // its "not a colour type" failure.
  switch (colorType) {
    case 0:
    case 3:
    case 4:
    case 5: return JKEY_COLOR_RAW_IMAGE_PATH;
    case 1:
    case 2: return JKEY_GRAY_RAW_IMAGE_PATH;
    default: return nullptr;
  }
}

// An 8-bit ARGB image of width 1 and one row per colour, alpha 255.
std::unique_ptr<CI::ImageRep> ColumnImage(const std::vector<uint32_t>& colors) {
  // The count limit keeps count * 4 within int32_t: at most 536870911 colours. Empty input is
  // refused here, but MatchColorsWithSteps answers an empty list before it calls this function.
  if (colors.empty() || colors.size() > std::numeric_limits<int32_t>::max() / kArgbBytes)
    return nullptr;
  const auto count = static_cast<uint32_t>(colors.size());
  auto pixels = std::make_unique<CI::CImageData>(count * kArgbBytes);
  // An empty buffer after allocation is taken as a failed allocation.
  if (pixels->Empty()) return nullptr;
  uint8_t* p = pixels->Data();
  for (uint32_t color : colors) {
    p[0] = 0xFF;
    p[1] = static_cast<uint8_t>(ColorValue::Red(color));
    p[2] = static_cast<uint8_t>(ColorValue::Green(color));
    p[3] = static_cast<uint8_t>(ColorValue::Blue(color));
    p += kArgbBytes;
  }
  auto image = std::make_unique<CI::ImageRep>();
  // Height 1 and width count, so every colour is one pixel of a single line.
  image->SetInfo(std::make_unique<CI::TImageInfo>(static_cast<int32_t>(count), 1));
  image->SetPixels(std::move(pixels));
  return image;
}

// The caller must ensure pixels holds at least count * 4 bytes. MatchColorsWithSteps checks Length
// first, because this loop reads without bounds checks and drops the alpha byte.
std::vector<uint32_t> ColorsOf(const CI::CImageData& pixels, std::size_t count) {
  std::vector<uint32_t> colors;
  colors.reserve(count);
  const uint8_t* p = pixels.Data();
  for (std::size_t i = 0; i < count; ++i, p += kArgbBytes)
    colors.push_back(ColorValue::Make(p[1], p[2], p[3]));
  return colors;
}

// The photograph's profile path from the EXIF document the document names;
// none, with the reason, when that document cannot be read. Raises nothing.
std::optional<std::string> ReadSourceProfilePath(const JsonParameter& document,
                                                 std::string& failure) {
  // A present but empty JKEY_EXIF_PROFILE_PATH string is still a success: the photograph has no
  // profile of its own.
  JsonParameter exif;
  const std::string exifPath = document.GetString(JKEY_EXIF_JSON_PATH);
  if (exifPath.empty()) {
    failure = "JKEY_EXIF_JSON_PATH is missing or empty";
    return std::nullopt;
  }
  // A file that loads but whose root is not an object counts as unreadable. UnreadableFileReason
  // only adds detail when it has some.
  if (exif.LoadFile(exifPath) != 0 || !exif.IsObjectRoot()) {
    failure = "the EXIF document " + exifPath + " (JKEY_EXIF_JSON_PATH) cannot be read";
    const std::string why = CI::UnreadableFileReason(exifPath);
    if (!why.empty()) failure += ": " + why;
    return std::nullopt;
  }
  return exif.GetString(JKEY_EXIF_PROFILE_PATH);
}

// The photograph profile of a page: the last image-layout element that
// carries an image document names it through its EXIF document. Empty when
// that cannot be had (the thumbnail is then matched as sRGB).
std::string ThumbnailProfilePath(const JsonParameter& pageDocument) {
  // Returning {} means the profile is empty, which the display and proof builders treat as sRGB.
  std::vector<JsonParameter> layouts;
  if (!pageDocument.GetDocumentList(JKEY_PAGE_IMAGE_LAYOUT_LIST, layouts)) return {};
  JsonParameter image;
  bool found = false;
  // The loop does not stop at the first hit. Each layout with an image object overwrites image, so
  // the last such layout wins.
  for (const JsonParameter& layout : layouts) {
    if (layout.Has(JKEY_IMAGE_IMAGE) && layout.GetObject(JKEY_IMAGE_IMAGE, image)) found = true;
  }
  if (!found) return {};
  std::string failure;
  // The failure text is dropped on purpose: a thumbnail whose EXIF document cannot be read is
  // matched as sRGB, and no error detail is raised.
  return ReadSourceProfilePath(image, failure).value_or(std::string());
}

// The JKEY_PAGE_THUMBNAIL object's optional sRGB flag; none without the object.
std::optional<bool> ThumbnailSrgbFlag(const JsonParameter& pageDocument) {
  JsonParameter thumbnail;
  // IsObject is checked first, so that a thumbnail value of another JSON type gives none instead
  // of a GetObject attempt.
  if (!pageDocument.IsObject(JKEY_PAGE_THUMBNAIL) ||
      !pageDocument.GetObject(JKEY_PAGE_THUMBNAIL, thumbnail))
    return std::nullopt;
  return OptionalFlag(thumbnail, JKEY_SRGB_MATCHING);
}

int32_t FailThumbnail(const std::string& reason) {
  RaiseErrorDetail(ErrorCode::kColorMatching, "thumbnail: " + reason);
  return -1;
}

// Runs resolved steps over the thumbnail and copies the result back over
// its pixels.
int32_t MatchInPlace(CI::ImageRep& thumbnail, const MatchStepList& steps) {
  // ApplyMatchSteps returns a new image. Its pixels are copied into the existing buffer so that
  // the caller's ImageRep keeps its own pixel object.
  std::unique_ptr<CI::ImageRep> matched = thumbnail.ApplyMatchSteps(steps);
  if (!matched) return -1;  // raised with its reason
  CI::CImageData* target = thumbnail.GetPixels();
  // The byte lengths must be equal before memcpy. A matched image of another size or layout would
  // overrun or half-fill the thumbnail.
  if (matched->GetPixels() == nullptr || target == nullptr ||
      matched->GetPixels()->Length() != target->Length())
    return FailThumbnail("the matched pixels do not fit the thumbnail");
  std::memcpy(target->Data(), matched->GetPixels()->Data(), target->Length());
  return 0;
}

// Adds and resolves the steps; -1 with the code raised on failure.
int32_t ResolveThumbnailSteps(const ColorMatchManager& manager, bool added, MatchStepList& steps) {
  // The manager passed in must be the one that added the steps, because only it resolves them
  // here.
  if (!added) return FailThumbnail("the colour matching steps cannot be built");
  // ResolveSteps raises the missing profile's code with its reason.
  return manager.ResolveSteps(steps) ? 0 : -1;
}

}  // namespace

uint32_t ColorValue::FromNumber(double value) {
  // Example: -1.7 truncates to -1, and fmod gives -1. Adding 2^32 gives 4294967295, that is
  // 0xFFFFFFFF. 4294967296.9 truncates to 4294967296 and reduces to 0.
  if (!std::isfinite(value)) return 0;
  const double truncated = std::trunc(value);
  // Reduce modulo 2^32 in floating point first: every JSON integer the
  // front end sends is exact there, and the cast below stays defined.
  double reduced = std::fmod(truncated, 4294967296.0);
  // std::fmod keeps the sign of the dividend. This step maps -2^32 < reduced < 0 into 0 to 2^32-1,
  // so the unsigned cast is always in range.
  if (reduced < 0) reduced += 4294967296.0;
  return static_cast<uint32_t>(reduced);
}

bool OptionalFlag(const JsonParameter& document, const char* key) {
  // Has is checked before GetBool, so an absent key reads as false.
  return document.Has(key) && document.GetBool(key);
}

std::optional<std::vector<uint32_t>> ConvertColorsTONR(const JsonParameter& document,
                                                       const std::vector<uint32_t>& colors) {
  // An empty list succeeds with an empty result, and the engine is never run for it.
  if (colors.empty()) return std::vector<uint32_t>();
  if (colors.size() > std::numeric_limits<int32_t>::max() / kArgbBytes) return std::nullopt;
  std::vector<uint8_t> pixels(colors.size() * kArgbBytes);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // Example: 0x336699 has R=51, G=102 and B=153. (59*102 + 30*51 + 11*153) / 100 = 9231 / 100 =
    // 92, so the pixel becomes (255, 92, 92, 92).
    const auto g = static_cast<uint8_t>(ColorValue::Gray(colors[i]));
    uint8_t* p = &pixels[i * kArgbBytes];
    p[0] = 0xFF;
    p[1] = p[2] = p[3] = g;
  }
  // Only the settings travel: size keys of the caller's document must not
  // change the size of this image.
  JsonParameter settings;
  JsonParameter tonr;
  // A missing JKEY_TONR_VALUE object fails the whole batch. ApplyTONR then sees only a document
  // with the settings, never the caller's other keys.
  if (!document.GetObject(JKEY_TONR_VALUE, tonr)) return std::nullopt;
  settings.AddDocument(JKEY_TONR_VALUE, tonr);
  TONRImageView view;
  view.pixels = pixels.data();
  view.byteCount = pixels.size();
  // The width-by-1 view makes each colour one pixel of a single row. byteCount matches width * 4
  // exactly.
  view.width = static_cast<int32_t>(colors.size());
  view.height = 1;
  // ApplyTONR converts the buffer in place, and the same bytes are read back below.
  if (ApplyTONR(settings, view) != 0) return std::nullopt;
  std::vector<uint32_t> converted;
  converted.reserve(colors.size());
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const uint8_t* p = &pixels[i * kArgbBytes];
    converted.push_back(ColorValue::Make(p[1], p[2], p[3]));
  }
  return converted;
}

std::optional<uint32_t> ConvertColorTONR(const JsonParameter& document, uint32_t color) {
  // A one-element batch. The size check guards the front() call.
  std::optional<std::vector<uint32_t>> converted = ConvertColorsTONR(document, {color});
  if (!converted || converted->size() != 1) return std::nullopt;
  return converted->front();
}

bool BuildColorMatchSteps(MatchStepList& steps, const std::string& outputProfilePath, int intent,
                          bool printerDriven, int directIntent, bool proof, bool srgbMatching,
                          bool blackPointCompensation) {
  const ColorMatchManager manager;
  // An empty source profile path stands for sRGB in every builder call below.
  const std::string sourceProfile;  // the colours are sRGB
  bool built = false;
  if (!outputProfilePath.empty()) {
    // With an output profile, proof adds the soft-proof steps, which also honour srgbMatching.
    // Otherwise a single conversion step is added, and directIntent is not used.
    built = proof ? manager.AddProofSteps(steps, sourceProfile, outputProfilePath, intent,
                                          srgbMatching, blackPointCompensation)
                  : manager.AddProfileStep(steps, sourceProfile, outputProfilePath, intent,
                                           blackPointCompensation);
  } else if (proof) {
    // No output profile and proof set gives display matching. intent and blackPointCompensation
    // play no part in this case.
    built = manager.AddDisplayStep(steps, sourceProfile, directIntent, srgbMatching);
  } else {
    // sRGB colours go to the printer's working space: unchanged for an sRGB
    // printer, to Adobe RGB when the printer works in Adobe RGB.
    built = manager.AddPrinterDrivenStep(steps, sourceProfile, kStandardProfileDisplay,
                                         printerDriven ? 1 : 0, printerDriven);
  }
  // Resolution runs only when a step was added. A failed builder leaves the list unresolved, and
  // the caller must not run it.
  return built && manager.ResolveSteps(steps);
}

std::optional<std::vector<uint32_t>> MatchColors(const std::vector<uint32_t>& colors,
                                                 const std::string& outputProfilePath, int intent,
                                                 bool printerDriven, int directIntent, bool proof,
                                                 bool srgbMatching, bool blackPointCompensation) {
  MatchStepList steps;
  if (!BuildColorMatchSteps(steps, outputProfilePath, intent, printerDriven, directIntent, proof,
                            srgbMatching, blackPointCompensation))
    return std::nullopt;
  // The steps live only for this call. Callers converting many batches with the same settings can
  // build them once and use MatchColorsWithSteps.
  return MatchColorsWithSteps(colors, steps);
}

std::optional<std::vector<uint32_t>> MatchColorsWithSteps(const std::vector<uint32_t>& colors,
                                                          const MatchStepList& steps) {
  // An empty list succeeds with an empty result, before ColumnImage, which refuses it.
  if (colors.empty()) return std::vector<uint32_t>();
  std::unique_ptr<CI::ImageRep> image = ColumnImage(colors);
  if (!image) return std::nullopt;
  std::unique_ptr<CI::ImageRep> matched = image->ApplyMatchSteps(steps);
  // The matched image must hold at least one ARGB pixel per colour before ColorsOf reads them. Any
  // extra bytes are ignored.
  if (!matched || matched->GetPixels() == nullptr ||
      matched->GetPixels()->Length() < colors.size() * kArgbBytes)
    return std::nullopt;
  return ColorsOf(*matched->GetPixels(), colors.size());
}

std::optional<uint32_t> MatchSingleColor(uint32_t color, const std::string& outputProfilePath,
                                         int intent, bool printerDriven, int directIntent,
                                         bool proof, bool srgbMatching,
                                         bool blackPointCompensation) {
  std::optional<std::vector<uint32_t>> matched =
      MatchColors({color}, outputProfilePath, intent, printerDriven, directIntent, proof,
                  srgbMatching, blackPointCompensation);
  // A size other than one cannot come from a successful one-colour match. The check only guards
  // front().
  if (!matched || matched->size() != 1) return std::nullopt;
  return matched->front();
}

int32_t MatchThumbnailForDisplay(const JsonParameter& pageDocument, CI::ImageRep& thumbnail) {
  // An unreadable EXIF document or a page without image layouts gives an empty profile here, so
  // matching goes ahead as from sRGB.
  const std::string profile = ThumbnailProfilePath(pageDocument);
  const int directIntent = pageDocument.GetInt(JKEY_DIRECT_INTENT);
  const std::optional<bool> srgb = ThumbnailSrgbFlag(pageDocument);
  // Without a JKEY_PAGE_THUMBNAIL object the call fails. Inside the object, JKEY_SRGB_MATCHING is
  // optional and defaults to false.
  if (!srgb) return FailThumbnail("the page document has no JKEY_PAGE_THUMBNAIL object");
  const ColorMatchManager manager;
  MatchStepList steps;
  const bool added = manager.AddDisplayStep(steps, profile, directIntent, *srgb);
  // Each failure path of ResolveThumbnailSteps has already raised its code, so only -1 is passed
  // on.
  if (ResolveThumbnailSteps(manager, added, steps) != 0) return -1;
  return MatchInPlace(thumbnail, steps);
}

int32_t MatchThumbnailForProof(const JsonParameter& pageDocument, CI::ImageRep& thumbnail) {
  // The source profile is found the same way as for display. The output profile and intent come
  // straight from the page document, with no check here.
  const std::string profile = ThumbnailProfilePath(pageDocument);
  const std::optional<bool> srgb = ThumbnailSrgbFlag(pageDocument);
  if (!srgb) return FailThumbnail("the page document has no JKEY_PAGE_THUMBNAIL object");
  const ColorMatchManager manager;
  MatchStepList steps;
  const bool added =
      manager.AddProofSteps(steps, profile, pageDocument.GetString(JKEY_CM_OUT_PROFILE_PATH),
                            pageDocument.GetInt(JKEY_CM_RENDERING_INTENT), *srgb,
                            OptionalFlag(pageDocument, JKEY_CM_BLACKPOINTREVISION));
  // Steps that cannot be added raise 0x4000000, while an output profile that cannot be opened
  // raises its own code during resolution.
  if (ResolveThumbnailSteps(manager, added, steps) != 0) return -1;
  return MatchInPlace(thumbnail, steps);
}

std::unique_ptr<CI::ImageRep> LoadSourceImage(const JsonParameter& document, int colorType,
                                              std::string* failure) {
  std::string ignored;
  // why aliases either the caller's string or a local one, so the failure paths below can assign
  // it without null checks.
  std::string& why = failure != nullptr ? *failure : ignored;
  const char* key = SourceKeyFor(colorType);
  if (key == nullptr) {
    why = "JKEY_PAGE_COLOR_TYPE " + std::to_string(colorType) + " is not a colour type (0 to 5)";
    return nullptr;
  }
  const std::string path = document.GetString(key);
  const int32_t width = document.GetInt(JKEY_RAW_IMAGE_WIDTH);
  const int32_t height = document.GetInt(JKEY_RAW_IMAGE_HEIGHT);
  if (path.empty()) {
    why = std::string(key) + " is missing or empty";
    return nullptr;
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Eight bits per channel and four channels in ARGB order. ImageBytes is only trusted for
  // positive sizes, and both zero and a value above 4 GiB - 1 are refused.
  const CI::TImageInfo info(width, height, 8, 4, CI::TImageInfo::kLayoutARGB);
  // Whole files are at most 4 GiB - 1 bytes; a larger size cannot be one.
  const uint64_t expected = width > 0 && height > 0 ? info.ImageBytes() : 0;
  if (expected == 0 || expected > std::numeric_limits<uint32_t>::max()) {
    why = "JKEY_RAW_IMAGE_WIDTH x JKEY_RAW_IMAGE_HEIGHT " + size + " is no raw image size";
    return nullptr;
  }

  // Refuse a file of another size before reading it, and check again after:
  // the file may have changed in between.
  std::error_code ec;
  // The error_code overload of file_size reports a missing or unreadable file as text instead of
  // throwing.
  const auto onDisk = std::filesystem::file_size(path, ec);
  if (ec) {
    why = std::string(key) + " " + path + ": " + ec.message();
    return nullptr;
  }
  auto image = std::make_unique<CI::ImageRep>();
  // The size comparison short-circuits, so a wrong-sized file is never read. The Length check
  // after LoadRaw catches a file that changed in between.
  if (onDisk != expected || !image->LoadRaw(path, info) || image->GetPixels() == nullptr ||
      image->GetPixels()->Length() != expected) {
    why = std::string(key) + " " + path + " holds " + std::to_string(onDisk) + " bytes, not the " +
          std::to_string(expected) + " of " + size + " ARGB pixels";
    return nullptr;
  }
  return image;
}

int32_t SaveResultImage(const JsonParameter& document, const CI::ImageRep* image,
                        std::string* failure) {
  std::string ignored;
  std::string& why = failure != nullptr ? *failure : ignored;
  // A null image, missing pixels or an empty buffer are all refused before any file is created.
  if (image == nullptr || image->GetPixels() == nullptr || image->GetPixels()->Empty()) {
    why = "no pixels to write";
    return -1;
  }
  const std::string destination = document.GetString(JKEY_DST_RAW_IMAGE_PATH);
  const std::string name = CVPI::FileNameOf(destination);
  // "." and ".." as the last component are rejected, because renaming onto a directory entry would
  // not write a file.
  if (destination.empty() || name.empty() || name == "." || name == "..") {
    why = "JKEY_DST_RAW_IMAGE_PATH '" + destination + "' names no file";
    return -1;
  }
  std::string folder = CVPI::DirectoryOf(destination);
  // DirectoryOf returning the path unchanged means there is no folder part, so the current
  // directory is used.
  if (folder == destination) folder = "./";  // a bare file name
  // A trailing backslash is normalised so the folder joins cleanly with the unique file name.
  if (folder.back() == '\\') folder.back() = '/';

  // The temporary file is in the destination's own folder, so the rename below stays on one file
  // system and replaces the destination in a single step.
  const std::string temporary = platform::CreateUniqueFile(folder, kPartialPrefix);
  if (temporary.empty()) {
    const std::string reason = CI::UnreadableFileReason(folder);
    why = "cannot create a file in the folder " + folder + " of JKEY_DST_RAW_IMAGE_PATH" +
          (reason.empty() ? std::string() : ": " + reason);
    return -1;
  }
  const CI::CImageData& pixels = *image->GetPixels();
  bool written = false;
  {
    CI::CVTanuFileOut out;
    if (out.Open(temporary)) {
      written = out.Write(pixels.Data(), pixels.Length());
      written = out.Close() && written;
    }
  }
  std::error_code ec;
  // rename runs only after a complete write. On either failure the temporary file is removed and
  // the old destination is left in place.
  if (written) std::filesystem::rename(temporary, destination, ec);
  if (!written || ec) {
    platform::RemoveFilePath(temporary);
    why = "cannot write " + destination + (ec ? ": " + ec.message() : std::string());
    return -1;
  }
  return 0;
}

std::optional<std::string> GetSourceProfilePath(const JsonParameter& document) {
  std::string failure;
  std::optional<std::string> path = ReadSourceProfilePath(document, failure);
  // Only this public entry raises. ThumbnailProfilePath uses ReadSourceProfilePath directly so
  // that thumbnails fall back to sRGB silently.
  if (!path) RaiseErrorDetail(ErrorCode::kColorMatching, failure);
  return path;
}
