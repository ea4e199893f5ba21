// What the studio's server does, apart from HTTP: the printer catalogue for
// the pickers, the photo library and its thumbnails, page previews drawn by
// the engine, printing with progress and cancel, and the choices it
// remembers. Every operation answers an ApiResponse: JSON (or a picture)
// with an HTTP status, and for every failure a sentence in words.
//
// Request bodies come from the browser and are checked here member by
// member; photographs are named only by the library's ids.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/compose/Intent.h"
#include "studio/compose/PageComposer.h"
#include "studio/server/PhotoLibrary.h"
#include "studio/server/PrintWorker.h"
#include "studio/session/EngineLink.h"
#include "studio/session/PrinterCatalog.h"

namespace studio {

struct ApiResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;

  static ApiResponse Json(int status, const nlohmann::json& body);
  static ApiResponse Error(int status, const std::string& message);
};

struct ServiceOptions {
  std::vector<std::string> libraryRoots;
  std::string sessionFolder;  // private, made by the caller: uploads, imports, previews
  std::string catalogFolder;  // the printer catalogue's caches
  std::string stateFile;      // remembered choices; empty: none
  EngineLink::Options engine;
  uint64_t maxUploadBytes = 200ull << 20;
};

class StudioService {
 public:
  explicit StudioService(ServiceOptions options);
  ~StudioService();
  StudioService(const StudioService&) = delete;
  StudioService& operator=(const StudioService&) = delete;

  // Starts the engine and asks it which photograph suffixes it reads.
  bool Start(std::string& error);

  ApiResponse State();
  ApiResponse Printers();
  ApiResponse ChangePrinter(const nlohmann::json& body);
  ApiResponse Library(const std::string& folderId);
  ApiResponse Thumbnail(const std::string& photoId);
  ApiResponse Upload(const std::string& name, const std::string& bytes);
  ApiResponse Preview(const nlohmann::json& body);
  ApiResponse PreviewImage(const std::string& id);
  ApiResponse Print(const nlohmann::json& body);
  ApiResponse PrintStatusNow();
  ApiResponse CancelPrint();

  EngineLink& Engine() { return *engine_; }
  uint64_t MaxUploadBytes() const { return options_.maxUploadBytes; }

 private:
  // Imports a library photograph for pages (once); false with a message.
  bool ImportForPages(const std::string& photoId, PhotoInfo& info, std::string& error);
  // Parses a list of page intents and composes them on the current paper.
  bool ComposePages(const nlohmann::json& pages, const PrinterChoices& printer,
                    std::vector<ComposedPage>& composed, std::vector<std::string>& photoIds,
                    std::string& error, int& status);
  bool CurrentPrinter(PrinterChoices& choices, std::string& error);
  nlohmann::json PrintersJson(const PrinterChoices& choices) const;
  // Adds the engine's restart notice to a JSON answer.
  ApiResponse WithNotice(int status, nlohmann::json body);

  ServiceOptions options_;
  std::unique_ptr<EngineLink> engine_;
  std::unique_ptr<PhotoLibrary> library_;
  std::unique_ptr<PrinterCatalog> catalog_;
  std::unique_ptr<PrintWorker> printer_;
  std::string workFolder_;
  std::mutex catalogMutex_;                        // the catalogue and the remembered choices
  std::mutex importMutex_;                         // imports and thumbnails
  std::map<std::string, PhotoInfo> imported_;      // photo id -> page import
  std::map<std::string, std::string> thumbnails_;  // photo id -> PNG
  std::mutex previewMutex_;
  std::deque<std::pair<std::string, std::string>> previews_;  // id -> PNG, newest last
  int nextPreview_ = 1;
};

}  // namespace studio
