/*
 * Splits and rebuilds path strings by plain searches for separators and the last '.', removes
 * characters, splits text into lines and applies a fixed free-space reserve. None of these
 * functions touch the disk except FileExists and GetFreeDiskSpace, which delegate to the platform
 * layer.
 */
#include "engine/core/PathHelpers.h"

#include "platform/disk/DiskSpace.h"
#include "platform/files/FileSystem.h"

namespace CVPI {
namespace {

// Position of the last separator: the last backslash, else the last slash.
std::size_t LastSeparator(const std::string& path) {
  // For "a\b/c" this returns 1 even though the slash comes later, so FileNameOf gives "b/c".
  const std::size_t backslash = path.rfind('\\');
  return backslash != std::string::npos ? backslash : path.rfind('/');
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  const std::size_t pos = LastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t pos = LastSeparator(path);
  return pos == std::string::npos ? path : path.substr(0, pos + 1);
}

std::string ExtensionOf(const std::string& path) {
  // The '.' is searched over the whole path, so "dir.v2/file" gives ".v2/file".
  const std::size_t pos = path.rfind('.');
  return pos == std::string::npos ? std::string() : path.substr(pos);
}

std::string ReplaceExtension(const std::string& newExtension, const std::string& path) {
  const std::size_t pos = path.rfind('.');
  // (".txt", "a.json") gives "a.txt"; (".txt", "a") gives "a.txt".
  return (pos == std::string::npos ? path : path.substr(0, pos)) + newExtension;
}

bool FileExists(const std::string& path) { return platform::IsReadableFile(path); }

std::string RemoveChars(const std::string& text, const std::string& set) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (set.find(c) == std::string::npos) out.push_back(c);
  }
  return out;
}

bool SplitLines(const std::string& text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  // The <= lets text ending without a line feed still give its last line; empty lines and empty
  // text add nothing, and '\r' is kept.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

uint64_t ApplyDiskReserve(uint64_t availableBytes) {
  constexpr uint64_t kReserve = 1073741824ULL;  // 1 GiB
  // An amount of at least 1 GiB loses the reserve, so exactly 1 GiB gives 0, while 1 GiB minus one
  // byte is returned unchanged.
  return availableBytes > kReserve - 1 ? availableBytes - kReserve : availableBytes;
}

bool GetFreeDiskSpace(const std::string& folder, uint64_t& bytes) {
  uint64_t available = 0;
  // On failure bytes is left as it was.
  if (!platform::AvailableDiskBytes(folder, available)) return false;
  bytes = ApplyDiskReserve(available);
  return true;
}

}  // namespace CVPI
