/*
 * Keeps the paths of one page's strip files so they can be removed together. Reads and writes go
 * by path, and a read requires the exact size.
 */
#include "engine/layout/StripCache.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/UtilPosix.h"
#include "platform/files/FileSystem.h"

StripCache::~StripCache() { RemoveAll(); }

std::string StripCache::CreateFile() {
  CVPI::PosixUtil util;
  // An empty name gives an empty path, and nothing is remembered.
  const std::string name = util.TempFileName();
  if (name.empty()) return {};
  std::string path = util.TempFolder() + name;
  // Remembered before any write, so RemoveAll covers the path even when writing it fails.
  paths_.push_back(path);
  return path;
}

bool StripCache::HasSize(const std::string& path, uint64_t bytes) {
  if (path.empty()) return false;
  std::error_code ec;
  // The error-code overload does not throw; a missing file sets ec and gives false.
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size == bytes;
}

bool StripCache::Write(const std::string& path, const uint8_t* bytes, uint64_t length) {
  // A full temporary folder is noted there (platform/files/DiskFull.h), so
  // the job can say so rather than that the page could not be drawn.
  return platform::OverwriteFile(path, bytes, length);
}

bool StripCache::Read(const std::string& path, uint8_t* bytes, uint64_t length) {
  // A file of any other size, longer or shorter, is refused before it is opened.
  if (!HasSize(path, length)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(length));
  return static_cast<uint64_t>(in.gcount()) == length;
}

bool StripCache::RemoveAll() {
  bool ok = true;
  for (const std::string& path : paths_) {
    std::error_code ec;
    // Removing a path with no file is no error; other failures are noted, and the loop goes on.
    std::filesystem::remove(path, ec);
    if (ec) ok = false;
  }
  // Cleared even when a removal failed, so such files are no longer tracked.
  paths_.clear();
  return ok;
}
