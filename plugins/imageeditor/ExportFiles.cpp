#include "plugins/imageeditor/ExportFiles.h"

#include "platform/files/FileSystem.h"

namespace imageeditor {
namespace {

// Longest file name on the usual Linux file systems, and the longest suffix
// the name choice appends (".999999.tif").
constexpr std::size_t kMaxFileName = 255;
constexpr std::size_t kLongestSuffix = 11;

}  // namespace

std::string ExportsFolder() {
  const std::string home = platform::HomeFolder();
  if (home.empty()) return {};
  return (home == "/" ? std::string() : home) + "/" + kExportsFolderName;
}

std::string SafeFileStem(const std::string& title) {
  std::string stem;
  stem.reserve(title.size());
  for (char c : title) {
    const auto u = static_cast<unsigned char>(c);
    stem.push_back((c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c);
  }
  constexpr std::size_t kMaxStem = kMaxFileName - kLongestSuffix;
  if (stem.size() > kMaxStem) {
    std::size_t cut = kMaxStem;
    // Do not split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  if (stem.empty()) stem = kDefaultTitle;
  // A leading dot would hide the exported file.
  if (stem[0] == '.') stem[0] = '_';
  return stem;
}

std::string ReserveExportFile(const std::string& folder, const std::string& stem) {
  if (folder.empty() || stem.empty()) return {};
  const std::string base = folder + "/" + stem;
  bool taken = false;
  if (platform::CreateNewFile(base + ".tif", taken)) return base + ".tif";
  if (!taken) return {};
  for (int n = 1; n <= 999999; ++n) {
    const std::string candidate = base + "." + std::to_string(n) + ".tif";
    taken = false;
    if (platform::CreateNewFile(candidate, taken)) return candidate;
    if (!taken) return {};
  }
  return {};
}

}  // namespace imageeditor
