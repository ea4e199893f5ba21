/*
 * Answers the studio's HTTP API by combining the photo library, the printer catalogue, the engine
 * link, page composition, previews and the background print worker. Start must succeed before any
 * other method: it makes the session subfolders, starts the engine, asks it for the readable image
 * suffixes and builds the library, catalogue and worker that the handlers dereference. Each
 * handler checks its JSON body and then works under up to three mutexes: catalogMutex_ around the
 * catalogue's current choices, importMutex_ around thumbnail and page imports, and previewMutex_
 * around kept preview images. Most replies pass through WithNotice to carry an engine restart
 * notice.
 */
#include "studio/server/StudioService.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/JsonKeys.h"
#include "studio/compose/IntentJson.h"
#include "studio/compose/PageComposer.h"
#include "studio/compose/PhotoPlacement.h"
#include "studio/compose/Units.h"
#include "studio/server/PngEncoder.h"
#include "studio/server/RememberedSettings.h"
#include "studio/session/PagePreview.h"
#include "studio/session/PhotoImport.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

// This size is passed to ImportPhoto for thumbnails, while page imports use kImportSize instead.
constexpr int kThumbnailDecodeSize = 320;
// At most 16 preview PNGs are kept in memory, and the seventeenth drops the oldest.
constexpr size_t kKeptPreviews = 16;
// This is the largest number of pages that one preview or print request may carry.
constexpr int kMaxPages = 100;

// These suffixes are used only when the engine's list of image suffixes comes back empty or
// unreadable.
const std::vector<std::string> kFallbackSuffixes = {"jpg", "jpeg", "tif", "tiff", "png"};

// Converts a box in layout units to millimetres for the browser's JSON.
nlohmann::json BoxMm(const Box& b) {
  return {{"x", UnitsToMm(b.x)},
          {"y", UnitsToMm(b.y)},
          {"width", UnitsToMm(b.width)},
          {"height", UnitsToMm(b.height)}};
}

nlohmann::json ChoicesJson(const std::vector<Choice>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const Choice& c : list) out.push_back({{"id", c.id}, {"name", c.name}});
  return out;
}

// Reads the whole file into bytes. It returns false when the file cannot be opened, which
// Thumbnail takes to mean there is no cached copy.
bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return static_cast<bool>(in) || in.eof();
}

// A quarter-turn (clockwise) of RGBA pixels.
std::vector<uint8_t> Turn(const std::vector<uint8_t>& rgba, int32_t& width, int32_t& height,
                          int degrees) {
  if (degrees % 360 == 0) return rgba;
  const int32_t w = width, h = height;
  const bool quarter = degrees % 180 != 0;
  const int32_t ow = quarter ? h : w, oh = quarter ? w : h;
  std::vector<uint8_t> out(rgba.size());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      int32_t nx = x, ny = y;
      if (degrees == 90) {
        nx = h - 1 - y;
        ny = x;
      } else if (degrees == 180) {
        nx = w - 1 - x;
        ny = h - 1 - y;
      } else if (degrees == 270) {
        nx = y;
        ny = w - 1 - x;
      }
      std::copy_n(&rgba[(static_cast<size_t>(y) * w + x) * 4], 4,
                  &out[(static_cast<size_t>(ny) * ow + nx) * 4]);
    }
  }
  width = ow;
  height = oh;
  return out;
}

nlohmann::json PhotoJson(const LibraryPhoto& p) {
  return {{"id", p.id}, {"name", p.name}, {"thumbnail", "/api/photos/" + p.id + "/thumbnail"}};
}

// Checks that a request body is an object with only the given members.
bool OnlyMembers(const nlohmann::json& body, std::initializer_list<const char*> names,
                 std::string& error) {
  if (!body.is_object()) {
    error = "the request body must be a JSON object";
    return false;
  }
  for (auto it = body.begin(); it != body.end(); ++it) {
    bool known = false;
    for (const char* n : names) known = known || it.key() == n;
    if (!known) {
      error = "unknown member " + it.key();
      return false;
    }
  }
  return true;
}

}  // namespace

ApiResponse ApiResponse::Json(int status, const nlohmann::json& body) {
  ApiResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

ApiResponse ApiResponse::Error(int status, const std::string& message) {
  return Json(status, {{"error", message}});
}

StudioService::StudioService(ServiceOptions options) : options_(std::move(options)) {}

// PrintWorker's thread calls into the engine, so the worker is stopped here before the other
// members are destroyed, engine_ among them.
StudioService::~StudioService() {
  printer_.reset();  // cancels and waits for a running print first
}

bool StudioService::Start(std::string& error) {
  const fs::path session(options_.sessionFolder);
  std::error_code ec;
  // Holds uploaded files, page imports, thumbnail caches and engine work files. The first
  // subfolder that cannot be made ends Start.
  for (const char* sub : {"uploads", "imports", "thumbs", "work"}) {
    fs::create_directories(session / sub, ec);
    if (ec) {
      error = "cannot make the session folder " + (session / sub).string();
      return false;
    }
  }
  fs::create_directories(options_.catalogFolder, ec);
  if (ec || !fs::is_directory(options_.catalogFolder, ec)) {
    error = "cannot make the catalogue folder " + options_.catalogFolder;
    return false;
  }
  workFolder_ = (session / "work").string();
  engine_ = std::make_unique<EngineLink>(options_.engine);
  // The engine must run before the image types are fetched and before the catalogue and worker are
  // built, since all of them use it.
  if (!engine_->Start(error)) return false;
  std::vector<std::string> suffixes;
  const std::string typesPath = workFolder_ + "/image-types.json";
  // The engine writes its suffix list to typesPath. A failed call, a nonzero code or a file of the
  // wrong shape leaves suffixes empty, and then the fallback applies.
  const EngineReply types = engine_->Call("ImageTypes", {{JKEY_IMAGE_TYPES_FILE_PATH, typesPath}});
  std::ifstream in(typesPath, std::ios::binary);
  const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
  if (types.ok && types.Code() == 0 && list.is_object() &&
      list.value(JKEY_IMAGE_EXTENTION_LIST, nlohmann::json()).is_array()) {
    for (const auto& s : list[JKEY_IMAGE_EXTENTION_LIST]) {
      if (s.is_string()) suffixes.push_back(s.get<std::string>());
    }
  }
  if (suffixes.empty()) suffixes = kFallbackSuffixes;
  library_ = std::make_unique<PhotoLibrary>(options_.libraryRoots, (session / "uploads").string(),
                                            suffixes, options_.maxUploadBytes);
  catalog_ = std::make_unique<PrinterCatalog>(*engine_, options_.catalogFolder,
                                              workFolder_ + "/settings.json");
  printer_ = std::make_unique<PrintWorker>(*engine_);
  return true;
}

// Takes the engine link's restart notice and attaches it only when the body is a JSON object.
ApiResponse StudioService::WithNotice(int status, nlohmann::json body) {
  const std::string notice = engine_->TakeRestartNotice();
  if (!notice.empty() && body.is_object()) body["notice"] = notice;
  return ApiResponse::Json(status, body);
}

ApiResponse StudioService::State() {
  // Shifting by 20 rounds down to whole MiB, so a limit of 30000000 bytes reports 28.
  return WithNotice(
      200, {{"engine", {{"pid", engine_->EnginePid()}, {"restarts", engine_->RestartCount()}}},
            {"print", printer_->Status().ToJson()},
            {"maxUploadMiB", library_->MaxUploadBytes() >> 20}});
}

// The caller holds catalogMutex_. Current choices, when the catalogue has them, are used as they
// are. Otherwise the remembered queue is tried first. When it is empty or fails to resolve, the
// catalogue is reset and resolved with an empty request, and the error from that last attempt is
// the only one reported.
bool StudioService::CurrentPrinter(PrinterChoices& choices, std::string& error) {
  if (catalog_->Current()) {
    choices = *catalog_->Current();
    return true;
  }
  // First use: the remembered choices where they still hold, else the
  // default printer's.
  const RememberedSettings remembered = LoadRemembered(options_.stateFile);
  SettingsRequest printer;
  printer.queue = remembered.queue;
  std::string ignored;
  if (remembered.queue.empty() || !catalog_->Resolve(printer, choices, ignored)) {
    catalog_->Reset();
    if (!catalog_->Resolve({}, choices, error)) return false;
  }
  SettingsRequest rest;
  rest.paper = remembered.paper;
  rest.source = remembered.source;
  rest.media = remembered.media;
  rest.quality = remembered.quality;
  rest.borderless = remembered.borderless;
  // The remembered paper, source, media, quality and border are applied only when the remembered
  // printer was the one chosen. A failure here is not reported.
  if (choices.queue == remembered.queue) catalog_->Resolve(rest, choices, ignored);
  // choices is taken from the catalogue's current state rather than from the result of either
  // Resolve call.
  choices = *catalog_->Current();
  return true;
}

nlohmann::json StudioService::PrintersJson(const PrinterChoices& c) const {
  nlohmann::json printers = nlohmann::json::array();
  for (const PrinterEntry& p : c.printers) {
    printers.push_back({{"name", p.name}, {"queue", p.queue}});
  }
  nlohmann::json modes = nlohmann::json::array();
  for (ColorMode m : {ColorMode::kColor, ColorMode::kManaged, ColorMode::kGray, ColorMode::kToned,
                      ColorMode::kEnhance, ColorMode::kVivid}) {
    // Colour modes are listed in this fixed order. Plain colour is also listed when the setup
    // offers managed colour.
    if (c.setup.modes.Offers(m) || (m == ColorMode::kColor && c.setup.modes.managed)) {
      modes.push_back(ColorModeName(m));
    }
  }
  const PaperSetup& s = c.setup;
  return {{"printers", printers},
          {"model", c.model},
          {"selected",
           {{"printer", c.queue},
            {"paper", c.paper},
            {"source", c.source},
            {"media", c.media},
            {"quality", c.quality},
            {"borderless", c.borderless}}},
          {"choices",
           {{"papers", ChoicesJson(c.paperList)},
            {"sources", ChoicesJson(c.sourceList)},
            {"media", ChoicesJson(c.mediaList)},
            {"qualities", ChoicesJson(c.qualityList)}}},
          {"borderlessPossible", c.borderlessPossible},
          {"roll", s.roll},
          {"colorModes", modes},
          {"softProof", !s.mediaProfilePath.empty()},
          {"sheet",
           {{"widthMm", UnitsToMm(s.width)},
            {"heightMm", UnitsToMm(s.height)},
            {"marginsMm",
             {{"left", UnitsToMm(s.marginLeft)},
              {"top", UnitsToMm(s.marginTop)},
              {"right", UnitsToMm(s.marginRight)},
              {"bottom", UnitsToMm(s.marginBottom)}}}}}};
}

ApiResponse StudioService::Printers() {
  std::lock_guard<std::mutex> lock(catalogMutex_);
  PrinterChoices choices;
  std::string error;
  if (!CurrentPrinter(choices, error)) return ApiResponse::Error(503, error);
  return WithNotice(200, PrintersJson(choices));
}

ApiResponse StudioService::ChangePrinter(const nlohmann::json& body) {
  std::string error;
  if (!OnlyMembers(body, {"printer", "paper", "source", "media", "quality", "borderless"}, error)) {
    return ApiResponse::Error(400, error);
  }
  SettingsRequest request;
  // The four ids share one type check, and the conditional chain picks the request field by key,
  // so "media": 4 sets request.media to 4.
  for (const char* key : {"paper", "source", "media", "quality"}) {
    if (!body.contains(key)) continue;
    if (!body[key].is_number_integer())
      return ApiResponse::Error(400, std::string(key) + " must be an id (an integer)");
    const int id = body[key].get<int>();
    std::optional<int>& field = std::string(key) == "paper"    ? request.paper
                                : std::string(key) == "source" ? request.source
                                : std::string(key) == "media"  ? request.media
                                                               : request.quality;
    field = id;
  }
  if (body.contains("borderless")) {
    if (!body["borderless"].is_boolean())
      return ApiResponse::Error(400, "borderless must be true or false");
    request.borderless = body["borderless"].get<bool>();
  }
  // The ids and border are checked before this, so such malformed values get 400 even during a
  // print. Otherwise a change is refused with 409 until the print ends.
  if (printer_->Running()) {
    return ApiResponse::Error(409, "The printer settings cannot change while a print is running.");
  }
  std::lock_guard<std::mutex> lock(catalogMutex_);
  PrinterChoices choices;
  if (!CurrentPrinter(choices, error)) return ApiResponse::Error(503, error);
  // The queue must be one the current choices list, so an unknown name gives 404 before the
  // catalogue is asked.
  if (body.contains("printer")) {
    if (!body["printer"].is_string())
      return ApiResponse::Error(400, "printer must be a queue name");
    const std::string queue = body["printer"];
    bool listed = false;
    for (const PrinterEntry& p : choices.printers) listed = listed || p.queue == queue;
    if (!listed) return ApiResponse::Error(404, "There is no printer '" + queue + "'.");
    request.queue = queue;
  }
  // A request the catalogue cannot resolve gives 409 with its message.
  if (!catalog_->Resolve(request, choices, error)) return WithNotice(409, {{"error", error}});
  // Choices are saved after every successful change, and a failed save does not alter the reply.
  SaveRemembered(options_.stateFile, choices);
  return WithNotice(200, PrintersJson(choices));
}

ApiResponse StudioService::Library(const std::string& folderId) {
  FolderListing listing;
  std::string error;
  // Every List failure maps to 404, including a folder that has gone since it was listed.
  if (!library_->List(folderId, listing, error)) return ApiResponse::Error(404, error);
  nlohmann::json folders = nlohmann::json::array();
  for (const LibraryFolder& f : listing.folders)
    folders.push_back({{"id", f.id}, {"name", f.name}});
  nlohmann::json photos = nlohmann::json::array();
  for (const LibraryPhoto& p : listing.photos) photos.push_back(PhotoJson(p));
  nlohmann::json body = {{"folder", {{"id", listing.folder.id}, {"name", listing.folder.name}}},
                         {"parent", nullptr},
                         {"folders", folders},
                         {"photos", photos},
                         {"truncated", listing.truncated}};
  if (listing.parent) body["parent"] = {{"id", listing.parent->id}, {"name", listing.parent->name}};
  // Uploads appear only in the top-level listing, the one asked for with an empty id.
  if (folderId.empty()) {
    nlohmann::json uploads = nlohmann::json::array();
    for (const LibraryPhoto& p : library_->Uploads()) uploads.push_back(PhotoJson(p));
    body["uploads"] = uploads;
  }
  return ApiResponse::Json(200, body);
}

ApiResponse StudioService::Thumbnail(const std::string& photoId) {
  const auto photo = library_->Photo(photoId);
  if (!photo) return ApiResponse::Error(404, "There is no photograph '" + photoId + "'.");
  // Thumbnails are cached per photo id, so a later request for the same id is answered from this
  // file without the engine.
  const std::string cached = options_.sessionFolder + "/thumbs/" + photoId + ".png";
  ApiResponse r;
  r.contentType = "image/png";
  // importMutex_ is held from the cache check through writing the cache, so two requests for one
  // photo never import into the same temporary folder at once.
  std::lock_guard<std::mutex> lock(importMutex_);
  if (ReadFile(cached, r.body)) return r;
  const std::string folder = options_.sessionFolder + "/thumbs/" + photoId;
  std::error_code ec;
  fs::create_directories(folder, ec);
  ImportedPhoto imported;
  std::string error;
  const bool ok = ImportPhoto(*engine_, photo->path, folder, kThumbnailDecodeSize, imported, error);
  std::vector<uint8_t> rgba;
  int32_t w = imported.thumbWidth, h = imported.thumbHeight;
  const bool read = ok && ReadArgbAsRgba(imported.thumbRaw, w, h, rgba);
  // The temporary import folder is removed whether or not the import worked. Only the PNG is kept.
  fs::remove_all(folder, ec);
  if (!ok) return WithNotice(422, {{"error", "'" + photo->name + "': " + error}});
  std::string png;
  rgba = Turn(rgba, w, h, RotationOfOrientation(imported.info.orientation));
  if (!read || !EncodePng(rgba, w, h, png)) {
    return ApiResponse::Error(500, "the thumbnail of '" + photo->name + "' could not be made");
  }
  // A failed cache write is not checked, and the reply still carries the PNG.
  std::ofstream(cached, std::ios::binary) << png;
  r.body = std::move(png);
  return r;
}

ApiResponse StudioService::Upload(const std::string& name, const std::string& bytes) {
  LibraryPhoto photo;
  std::string error;
  if (!library_->AddUpload(name, bytes, photo, error)) {
    // The status is chosen by size alone: 413 when the body is over the limit and 400 otherwise,
    // whatever the message says.
    return ApiResponse::Error(bytes.size() > library_->MaxUploadBytes() ? 413 : 400, error);
  }
  return ApiResponse::Json(201, {{"photo", PhotoJson(photo)}});
}

bool StudioService::ImportForPages(const std::string& photoId, PhotoInfo& info,
                                   std::string& error) {
  const auto photo = library_->Photo(photoId);
  if (!photo) {
    error = "there is no photograph '" + photoId + "'";
    return false;
  }
  std::lock_guard<std::mutex> lock(importMutex_);
  const auto cached = imported_.find(photoId);
  // A cached import is reused only while the photo still resolves to the same path. A link that
  // now points elsewhere is imported again.
  if (cached != imported_.end() && cached->second.source == photo->path) {
    info = cached->second;
    return true;
  }
  // Unlike a thumbnail's folder, this code does not remove the page import folder under
  // imports/<id>.
  const std::string folder = options_.sessionFolder + "/imports/" + photoId;
  std::error_code ec;
  fs::create_directories(folder, ec);
  ImportedPhoto imported;
  if (!ImportPhoto(*engine_, photo->path, folder, kImportSize, imported, error)) {
    error = "'" + photo->name + "': " + error;
    return false;
  }
  // The library name replaces the name in the imported info, for the cache and the caller.
  imported.info.name = photo->name;
  imported_[photoId] = imported.info;
  info = imported.info;
  return true;
}

bool StudioService::ComposePages(const nlohmann::json& pages, const PrinterChoices& printer,
                                 std::vector<ComposedPage>& composed,
                                 std::vector<std::string>& photoIds, std::string& error,
                                 int& status) {
  // status starts at 400 and becomes 422 for import and composition failures.
  status = 400;
  if (!pages.is_array() || pages.empty() || pages.size() > kMaxPages) {
    error = "pages must be a list of 1 to " + std::to_string(kMaxPages) + " pages";
    return false;
  }
  std::vector<PhotoInfo> photos;
  std::string importError;
  // Maps a photo id to an index into photos, importing the photo on first use. A page naming p5,
  // p3, p5 gets indices 0, 1, 0, and photoIds records p5 then p3. The value -1 stands for an
  // unknown id or a failed import, and a failed import leaves its message in importError.
  const PhotoLookup lookup = [&](const std::string& id) -> int {
    for (size_t i = 0; i < photoIds.size(); ++i) {
      if (photoIds[i] == id) return static_cast<int>(i);
    }
    if (!library_->Photo(id)) return -1;
    PhotoInfo info;
    if (!ImportForPages(id, info, importError)) return -1;
    photoIds.push_back(id);
    photos.push_back(info);
    return static_cast<int>(photos.size()) - 1;
  };
  std::vector<PageIntent> intents;
  for (size_t i = 0; i < pages.size(); ++i) {
    PageIntent intent;
    // Messages are prefixed with "page N: " only when there is more than one page.
    const std::string which = pages.size() > 1 ? "page " + std::to_string(i + 1) + ": " : "";
    if (!ParsePageIntent(pages[i], lookup, intent, error)) {
      // An import failure takes precedence over the parse message and makes the reply 422.
      if (!importError.empty()) {
        error = which;
        error += importError;
        status = 422;
      } else {
        error.insert(0, which);
      }
      return false;
    }
    intents.push_back(std::move(intent));
  }
  for (size_t i = 0; i < intents.size(); ++i) {
    ComposedPage page;
    // Each page is composed against every photo imported for the whole request and against the
    // current printer's sheet setup.
    if (!ComposePage(intents[i], photos, printer.setup, page, error)) {
      if (intents.size() > 1) {
        std::string where = "page ";
        where += std::to_string(i + 1);
        where += ": ";
        error.insert(0, where);
      }
      status = 422;
      return false;
    }
    composed.push_back(std::move(page));
  }
  return true;
}

ApiResponse StudioService::Preview(const nlohmann::json& body) {
  std::string error;
  if (!OnlyMembers(body, {"page", "softProof", "size"}, error))
    return ApiResponse::Error(400, error);
  const bool softProof = body.value("softProof", false);
  if (body.contains("softProof") && !body["softProof"].is_boolean()) {
    return ApiResponse::Error(400, "softProof must be true or false");
  }
  // This is the preview's longer side in pixels: 800 unless the request gives a value from 100 to
  // 2400.
  int size = 800;
  if (body.contains("size")) {
    if (!body["size"].is_number_integer() || body["size"].get<int>() < 100 ||
        body["size"].get<int>() > 2400) {
      return ApiResponse::Error(400, "size must be an integer from 100 to 2400");
    }
    size = body["size"].get<int>();
  }
  if (!body.contains("page")) return ApiResponse::Error(400, "the request names no page");
  PrinterChoices printer;
  {
    std::lock_guard<std::mutex> lock(catalogMutex_);
    // The lock covers only reading the printer choices. Composing and rendering run without it.
    if (!CurrentPrinter(printer, error)) return ApiResponse::Error(503, error);
  }
  std::vector<ComposedPage> composed;
  std::vector<std::string> photoIds;
  int status = 400;
  // The single page is wrapped in an array so that ComposePages applies its checks. With one page,
  // no "page N: " prefix appears.
  if (!ComposePages(nlohmann::json::array({body["page"]}), printer, composed, photoIds, error,
                    status)) {
    return WithNotice(status, {{"error", error}});
  }
  const ComposedPage& page = composed.front();
  // A soft proof needs the media's printer profile, and this is checked only after the page has
  // been composed.
  if (softProof && printer.setup.mediaProfilePath.empty()) {
    return ApiResponse::Error(422, "This media has no printer profile to proof with.");
  }
  PreviewRequest request;
  request.page = page.document;
  request.longerSide = size;
  request.softProof = softProof;
  request.proofProfile = printer.setup.mediaProfilePath;
  studio::PreviewImage image;
  std::string png;
  // Rendering failures come from the engine and reply with 502.
  if (!RenderPreview(*engine_, request, workFolder_, image, error)) {
    return WithNotice(502, {{"error", error}});
  }
  if (!EncodePng(image.rgba, image.width, image.height, png)) {
    return ApiResponse::Error(500, "the preview could not be encoded");
  }
  std::string id;
  {
    std::lock_guard<std::mutex> lock(previewMutex_);
    // Preview ids count up from nextPreview_. After 16 newer previews, an id is dropped and
    // PreviewImage answers 404 for it.
    id = std::to_string(nextPreview_++);
    previews_.emplace_back(id, std::move(png));
    while (previews_.size() > kKeptPreviews) previews_.pop_front();
  }
  nlohmann::json frames = nlohmann::json::array();
  for (const ComposedFrame& f : page.frames) {
    frames.push_back(
        {{"frame", BoxMm(f.frame)},
         {"drawn", f.photo >= 0 ? BoxMm(f.drawn) : nlohmann::json()},
         {"photo", f.photo >= 0 ? nlohmann::json(photoIds[static_cast<size_t>(f.photo)])
                                : nlohmann::json()}});
  }
  const PageArea& a = page.area;
  return WithNotice(
      200,
      {{"image", "/api/preview/" + id + ".png"},
       {"width", image.width},
       {"height", image.height},
       {"softProof", softProof},
       {"sheet", {{"widthMm", UnitsToMm(a.sheetWidth)}, {"heightMm", UnitsToMm(a.sheetHeight)}}},
       {"area", BoxMm({a.left, a.top, a.width, a.height})},
       {"frames", frames},
       {"notes", page.notes}});
}

ApiResponse StudioService::PreviewImage(const std::string& id) {
  std::lock_guard<std::mutex> lock(previewMutex_);
  // A linear search over at most 16 kept previews. The PNG is copied into the reply.
  for (const auto& [key, png] : previews_) {
    if (key == id) {
      ApiResponse r;
      r.contentType = "image/png";
      r.body = png;
      return r;
    }
  }
  return ApiResponse::Error(404, "That preview is no longer kept; ask for a new one.");
}

ApiResponse StudioService::Print(const nlohmann::json& body) {
  std::string error;
  if (!OnlyMembers(body, {"pages", "copies"}, error)) return ApiResponse::Error(400, error);
  int copies = 1;
  if (body.contains("copies")) {
    if (!body["copies"].is_number_integer() || body["copies"].get<int>() < 1 ||
        body["copies"].get<int>() > 99) {
      return ApiResponse::Error(400, "copies must be an integer from 1 to 99");
    }
    copies = body["copies"].get<int>();
  }
  // This early check avoids composing while a print runs. Start checks again under its own lock,
  // so a print that begins in between also gives 409.
  if (printer_->Running()) return ApiResponse::Error(409, "Another print is still running.");
  PrinterChoices printer;
  {
    std::lock_guard<std::mutex> lock(catalogMutex_);
    if (!CurrentPrinter(printer, error)) return ApiResponse::Error(503, error);
  }
  std::vector<ComposedPage> composed;
  std::vector<std::string> photoIds;
  int status = 400;
  // A missing pages member becomes null, which ComposePages rejects with 400.
  if (!ComposePages(body.value("pages", nlohmann::json()), printer, composed, photoIds, error,
                    status)) {
    return WithNotice(status, {{"error", error}});
  }
  std::vector<PageToPrint> pages;
  pages.reserve(composed.size());
  for (const ComposedPage& p : composed) pages.push_back({p.document, p.colorType});
  if (!printer_->Start(std::move(pages), printer, catalog_->VexFolder(), copies, workFolder_)) {
    return ApiResponse::Error(409, "Another print is still running.");
  }
  // 202 means the print was accepted and runs in the background. The status carries the new job
  // number.
  return WithNotice(202, {{"print", printer_->Status().ToJson()}});
}

ApiResponse StudioService::PrintStatusNow() {
  return WithNotice(200, {{"print", printer_->Status().ToJson()}});
}

ApiResponse StudioService::CancelPrint() {
  // This only raises the flag. The status returned here may still say running until the print
  // ends.
  printer_->Cancel();
  return WithNotice(202, {{"print", printer_->Status().ToJson()}});
}

}  // namespace studio
