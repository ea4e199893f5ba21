/*
 * Holds the process-wide catalogue state behind one mutex. Each getter copies a field out under
 * the lock and each setter replaces fields under it, so a reader on another thread sees either the
 * old value or the new one. The media cache is kept as a shared pointer to a const document, so a
 * caller of MediaCache keeps the document it got even after SetMediaCache or ClearMedia swaps it.
 * Instance creates the object on first use and sets gExists, so Exists can be asked without
 * creating it.
 */
#include "engine/catalog/MediaDatabase.h"

#include <atomic>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

namespace {
std::atomic<bool> gExists{false};
}

MediaDatabase& MediaDatabase::Instance() {
  // The lambda runs once, under the language's thread-safe initialisation of function-local
  // statics, and the heap object is never deleted, so no destructor runs at process exit.
  static MediaDatabase* instance = [] {
    gExists = true;
    return new MediaDatabase();  // lives for the process; never destroyed under a running job
  }();
  return *instance;
}

bool MediaDatabase::Exists() { return gExists.load(); }

bool MediaDatabase::PrinterListLoaded() const {
  std::lock_guard<std::mutex> g(lock_);
  return printerListLoaded_;
}

void MediaDatabase::SetPrinterListCache(const JsonParameter& cache) {
  std::lock_guard<std::mutex> g(lock_);
  printerList_ = cache;
  printerListLoaded_ = true;
}

JsonParameter MediaDatabase::PrinterListCache() const {
  std::lock_guard<std::mutex> g(lock_);
  return printerList_;
}

bool MediaDatabase::MediaLoaded() const {
  std::lock_guard<std::mutex> g(lock_);
  return mediaLoaded_;
}

std::string MediaDatabase::MediaCachePath() const {
  std::lock_guard<std::mutex> g(lock_);
  return mediaPath_;
}

std::string MediaDatabase::MediaPrinterID() const {
  std::lock_guard<std::mutex> g(lock_);
  return mediaPrinter_;
}

std::shared_ptr<const JsonParameter> MediaDatabase::MediaCache() const {
  std::lock_guard<std::mutex> g(lock_);
  // Never returns null: with no cache loaded the caller gets a fresh empty document, so it can be
  // dereferenced without checking MediaLoaded first.
  return media_ ? media_ : std::make_shared<const JsonParameter>();
}

void MediaDatabase::SetMediaCache(const JsonParameter& cache, const std::string& path,
                                  const std::string& printerID) {
  std::lock_guard<std::mutex> g(lock_);
  // A new shared document is made each time instead of editing the old one, because readers may
  // still hold the previous pointer.
  media_ = std::make_shared<const JsonParameter>(cache);
  mediaPath_ = path;
  mediaPrinter_ = printerID;
  mediaLoaded_ = true;
}

void MediaDatabase::ClearMedia() {
  std::lock_guard<std::mutex> g(lock_);
  media_.reset();
  mediaPath_.clear();
  mediaPrinter_.clear();
  mediaLoaded_ = false;
}

bool MediaDatabase::HasPageSizeKey(const std::string& key) const {
  std::lock_guard<std::mutex> g(lock_);
  // False before any load and after ClearMedia; otherwise true only when the root has a
  // PageSizeInfo object with key as a member.
  if (!mediaLoaded_ || !media_) return false;
  const nlohmann::json& root = media_->Root();
  const auto info = root.find("PageSizeInfo");
  return info != root.end() && info->is_object() && info->contains(key);
}

ResolutionState MediaDatabase::Resolution() const {
  std::lock_guard<std::mutex> g(lock_);
  return state_;
}

void MediaDatabase::PublishResolution(const ResolutionState& state) {
  std::lock_guard<std::mutex> g(lock_);
  state_ = state;
}

std::string MediaDatabase::Folder() const {
  std::lock_guard<std::mutex> g(lock_);
  return folder_;
}

void MediaDatabase::SetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(lock_);
  folder_ = folder;
}
