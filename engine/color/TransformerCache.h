// Configured colour transformers kept from one request for the next.
//
// Building a transform (above all one into or out of a printer's lookup
// tables, or one inverting a profile's tone curves) costs more than running
// it over a preview, and the same profiles come back request after request.
// A transformer is taken out of the cache while it is used, so no two
// threads share one; it is given back afterwards. The eight most recently
// given are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/color/ColorTransformer.h"

class TransformerCache {
 public:
  static TransformerCache& Instance();

  // The key of a transformer: its kind (the class that builds it), pixel
  // types, bit depth, intent, black-point compensation and the contents of
  // both profiles. Empty when it cannot be made (out of memory).
  static std::string Key(const char* kind, int inType, int outType, int bitsPerChannel, int intent,
                         bool blackPointCompensation, const uint8_t* source,
                         std::size_t sourceLength, const uint8_t* destination,
                         std::size_t destinationLength);

  // The transformer kept under key, removed from the cache; null when none.
  std::unique_ptr<ColorTransformer> Take(const std::string& key);
  // Keeps a configured transformer under key (an empty key keeps nothing).
  void Give(std::string key, std::unique_ptr<ColorTransformer> transformer);
  // Drops every kept transformer.
  void Clear();

 private:
  TransformerCache() = default;
  std::mutex mutex_;
  std::list<std::pair<std::string, std::unique_ptr<ColorTransformer>>> entries_;
};
