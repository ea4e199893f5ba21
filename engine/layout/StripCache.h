// The strip cache files of one page: every file is created with an
// exclusive name in the engine's temporary folder (never a name derived
// from outside input), remembered here and removed by RemoveAll or, at the
// latest, with the cache. Only the thread that owns the page uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StripCache {
 public:
  StripCache() = default;
  ~StripCache();
  StripCache(const StripCache&) = delete;
  StripCache& operator=(const StripCache&) = delete;

  // Creates a new empty file and returns its path; empty on failure.
  std::string CreateFile();
  // Whether the file exists with exactly `bytes` bytes.
  static bool HasSize(const std::string& path, uint64_t bytes);
  // Writes the bytes to a file of this cache (truncating it); false on any
  // write failure, after which the file is removed.
  bool Write(const std::string& path, const uint8_t* bytes, uint64_t length);
  // Reads a file of exactly `length` bytes; false otherwise.
  static bool Read(const std::string& path, uint8_t* bytes, uint64_t length);
  // Removes every file made here; false when a file could not be removed.
  bool RemoveAll();
  std::size_t Count() const { return paths_.size(); }

 private:
  std::vector<std::string> paths_;
};
