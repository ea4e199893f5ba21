/*
 * Renders a page preview through the engine and returns it as RGBA pixels. RenderPreview writes
 * its own copy of the page document to a uniquely named file and calls CreateThumbnail. For a soft
 * proof of a page that is not in managed colour, it then passes the thumbnail through UpdateCMM
 * with the printer profile. ReadArgbAsRgba loads whichever raw file holds the final pixels. A
 * PreviewFiles object owns the base name of these files and removes all of them when RenderPreview
 * returns, on success or failure.
 */
#include "studio/session/PagePreview.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "engine/core/JsonKeys.h"
#include "studio/compose/PageComposer.h"
#include "studio/session/ResultText.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

// Removes the files of one preview on every path.
class PreviewFiles {
 public:
  explicit PreviewFiles(const std::string& folder) {
    // A process-wide atomic counter gives each preview its own base name, so previews rendered at
    // the same time on different threads never share files.
    static std::atomic<unsigned> counter{0};
    base_ = (fs::path(folder) / ("preview-" + std::to_string(counter.fetch_add(1)))).string();
  }
  ~PreviewFiles() {
    // Removal errors are ignored, since a preview that failed early never wrote some of these
    // files.
    std::error_code ec;
    for (const char* suffix : {".json", ".raw", "-proof.raw", "-exif.json"}) {
      fs::remove(base_ + suffix, ec);
    }
  }
  PreviewFiles(const PreviewFiles&) = delete;
  PreviewFiles& operator=(const PreviewFiles&) = delete;
  std::string Path(const char* suffix) const { return base_ + suffix; }

 private:
  std::string base_;
};

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Only the flush result is checked. A file that could not be opened leaves the stream failed, so
  // that case also returns false.
  return static_cast<bool>(out.flush());
}

}  // namespace

bool ReadArgbAsRgba(const std::string& path, int32_t width, int32_t height,
                    std::vector<uint8_t>& rgba) {
  // With both sides at most 32767, width*height*4 is at most 4,294,705,156 bytes, which stays
  // below 2^32.
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
  std::ifstream in(path, std::ios::binary);
  rgba.resize(bytes);
  // A file shorter than width*height*4 bytes fails the read, and rgba is emptied rather than left
  // partly filled.
  if (!in.read(reinterpret_cast<char*>(rgba.data()), static_cast<std::streamsize>(bytes))) {
    rgba.clear();
    return false;
  }
  // Each pixel's bytes are rotated one place left, so A,R,G,B becomes R,G,B,A. For example, FF 10
  // 20 30 becomes 10 20 30 FF.
  for (size_t i = 0; i < bytes; i += 4) {
    const uint8_t a = rgba[i];
    rgba[i] = rgba[i + 1];
    rgba[i + 1] = rgba[i + 2];
    rgba[i + 2] = rgba[i + 3];
    rgba[i + 3] = a;
  }
  return true;
}

bool RenderPreview(EngineLink& engine, const PreviewRequest& request, const std::string& workFolder,
                   PreviewImage& image, std::string& error) {
  image = PreviewImage();
  PreviewFiles files(workFolder);
  nlohmann::json page = request.page;
  // A page without a colour type reads as 0.
  const bool managed = page.value(JKEY_PAGE_COLOR_TYPE, 0) == ColorTypeOf(ColorMode::kManaged);
  // proofAfterwards is false for a managed page even when a soft proof is asked for, so no
  // UpdateCMM call is made for that page.
  const bool proofAfterwards = request.softProof && !managed;
  // This is checked before any file is written or engine call is made, including for a managed
  // page that would not use the profile.
  if (request.softProof && request.proofProfile.empty()) {
    error = "the media names no printer profile to proof with";
    return false;
  }
  // Only the local copy of the page changes here. request.page keeps its managed colour type.
  if (managed && !request.softProof) page[JKEY_PAGE_COLOR_TYPE] = ColorTypeOf(ColorMode::kColor);
  const std::string thumbnail = files.Path(".raw");
  RequestThumbnail(page, thumbnail, request.longerSide);
  if (!WriteText(files.Path(".json"), page.dump())) {
    error = "the preview's page could not be written to " + workFolder;
    return false;
  }
  // CreateThumbnail reads the page from the file just written, and its reply gives the pixel size
  // used below.
  EngineReply reply = engine.Call("CreateThumbnail", {{JKEY_PAGE_JSON_PATH, files.Path(".json")}});
  if (!reply.ok) {
    error = reply.failure;
    return false;
  }
  if (reply.Code() != 0) {
    error = DescribeResult(reply.Code(), ResultContext::kPreview);
    return false;
  }
  const int32_t width = reply.document.value(JKEY_RAW_IMAGE_WIDTH, 0);
  const int32_t height = reply.document.value(JKEY_RAW_IMAGE_HEIGHT, 0);
  // pixels names the file that is finally read: the thumbnail itself, or the proofed copy when
  // UpdateCMM runs.
  std::string pixels = thumbnail;
  if (proofAfterwards) {
    // The thumbnail is display colour: proofed as sRGB (an EXIF document
    // without a profile).
    if (!WriteText(files.Path("-exif.json"), "{}")) {
      error = "the preview's files could not be written to " + workFolder;
      return false;
    }
    // The proofed image goes to a separate file, so the thumbnail stays the input of UpdateCMM.
    // PreviewFiles removes both files.
    pixels = files.Path("-proof.raw");
    reply = engine.Call("UpdateCMM", {{JKEY_COLOR_RAW_IMAGE_PATH, thumbnail},
                                      {JKEY_RAW_IMAGE_WIDTH, width},
                                      {JKEY_RAW_IMAGE_HEIGHT, height},
                                      {JKEY_EXIF_JSON_PATH, files.Path("-exif.json")},
                                      {JKEY_CM_OUT_PROFILE_PATH, request.proofProfile},
                                      {JKEY_CM_RENDERING_INTENT, request.renderingIntent},
                                      {JKEY_SRGB_MATCHING, true},
                                      {JKEY_DST_RAW_IMAGE_PATH, pixels}});
    if (!reply.ok) {
      error = reply.failure;
      return false;
    }
    if (reply.Code() != 0) {
      error = DescribeResult(reply.Code(), ResultContext::kPreview);
      return false;
    }
  }
  // If the reply has no width or height, that size reads as 0 and fails here, because
  // ReadArgbAsRgba rejects any side below 1.
  if (!ReadArgbAsRgba(pixels, width, height, image.rgba)) {
    error = "the engine's preview could not be read back";
    return false;
  }
  // image is filled only on success. Every earlier return leaves the empty PreviewImage set at the
  // start.
  image.width = width;
  image.height = height;
  return true;
}

}  // namespace studio
