/*
 * Keeps up to eight configured transformers in a mutex-guarded list, newest first. A transformer
 * is taken out with Take while in use and returned with Give, so no two threads hold one.
 */
#include "engine/color/TransformerCache.h"

#include <functional>
#include <string_view>

namespace {

constexpr std::size_t kCapacity = 8;

void AppendProfile(std::string& key, const uint8_t* bytes, std::size_t length) {
  // A null buffer counts as an empty profile, whatever its length.
  const std::string_view view(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
  key += std::to_string(view.size());
  key += ':';
  key += std::to_string(std::hash<std::string_view>()(view));
  key += ';';
}

}  // namespace

TransformerCache& TransformerCache::Instance() {
  static TransformerCache cache;
  return cache;
}

std::string TransformerCache::Key(const char* kind, int inType, int outType, int bitsPerChannel,
                                  int intent, bool blackPointCompensation, const uint8_t* source,
                                  std::size_t sourceLength, const uint8_t* destination,
                                  std::size_t destinationLength) {
  // Example: kind K, types 1 and 3, 8 bits and intent 0 with compensation give K|1>3@8/0b;
  // followed by length:hash; for each profile.
  std::string key = std::string(kind) + '|' + std::to_string(inType) + '>' +
                    std::to_string(outType) + '@' + std::to_string(bitsPerChannel) + '/' +
                    std::to_string(intent) + (blackPointCompensation ? "b;" : ";");
  AppendProfile(key, source, sourceLength);
  AppendProfile(key, destination, destinationLength);
  return key;
}

std::unique_ptr<ColorTransformer> TransformerCache::Take(const std::string& key) {
  if (key.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // The search runs from the front, so among equal keys the most recently given is taken.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      std::unique_ptr<ColorTransformer> found = std::move(it->second);
      entries_.erase(it);
      return found;
    }
  }
  return nullptr;
}

void TransformerCache::Give(std::string key, std::unique_ptr<ColorTransformer> transformer) {
  if (key.empty() || !transformer) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Keys need not be unique, so transformers built in parallel for one key are all kept. Past
  // eight, the least recently given falls off the back.
  entries_.emplace_front(std::move(key), std::move(transformer));
  if (entries_.size() > kCapacity) entries_.pop_back();
}

void TransformerCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}
