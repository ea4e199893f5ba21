/*
 * Picks an image loader from a path's extension. TIFF and JPEG extensions go to their own loaders.
 * Any other extension that the system list names goes to the platform loader. The system list
 * joins a fixed set of extensions with the codec library's suffix groups, and it is built lazily,
 * once per process, so a failure to build it lasts for the rest of the process.
 * ListSupportedExtensions reports the union of the system list and the two built-in lists, sorted,
 * with each extension named once.
 */
#include "engine/image/ImageLoaderTable.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include "engine/image/IImageLoader.h"
#include "engine/image/JpegLoader.h"
#include "engine/image/OSDependImageLoader.h"
#include "engine/image/TiffLoader.h"
#include "platform/codec/CodecSuffixes.h"

namespace {

constexpr std::array<std::string_view, 2> kTiffList = {"tif", "tiff"};
constexpr std::array<std::string_view, 2> kJpegList = {"jpg", "jpeg"};
// The formats every system decodes. JPEG XR (wdp, hdp) is not among them: no
// maintained decoder for it exists here, so it is not offered.
constexpr std::array<std::string_view, 10> kFixedSystemList = {
    "bmp", "png", "ico", "jpeg", "jpg", "jpe", "jfif", "gif", "tif", "tiff"};

// Lower-cases ASCII only; any byte outside A to Z, including the bytes of UTF-8 sequences, passes
// through unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

template <size_t N>
bool InList(const std::array<std::string_view, N>& list, const std::string& extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

// An entry may hold several suffixes separated by commas. Example: entry "JPG,JPE" and extension
// "jpe": the whole entry does not match, the segment at 0 is "jpg", then start becomes 4 and the
// segment to the end is "jpe", whose length 3 matches. The loop runs while start <= size so that
// the empty segment after a trailing comma is still tested.
bool EntryMatches(const std::string& entry, const std::string& extension) {
  const std::string lowered = Lower(entry);
  if (lowered == extension) return true;
  size_t start = 0;
  while (start <= lowered.size()) {
    size_t comma = lowered.find(',', start);
    if (comma == std::string::npos) comma = lowered.size();
    if (lowered.compare(start, comma - start, extension) == 0 &&
        comma - start == extension.size()) {
      return true;
    }
    start = comma + 1;
  }
  return false;
}

void SortUnique(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The system list is built once per process.
const std::vector<std::string>* SystemList() {
  static std::once_flag once;
  static bool ok = false;
  static std::vector<std::string> list;
  // call_once runs the build only on the first call. A false result leaves ok false, so every
  // later call also returns null without trying again.
  std::call_once(once, [] { ok = BuildSystemExtensionList(list); });
  return ok ? &list : nullptr;
}

}  // namespace

std::optional<std::string> LoaderExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return Lower(path.substr(dot + 1));
}

bool BuildSystemExtensionList(std::vector<std::string>& list) {
  std::vector<std::vector<std::string>> groups;
  if (!platform::LoaderSuffixGroups(groups)) return false;
  // One entry per suffix, so that the list names each suffix once.
  std::vector<std::string> result(kFixedSystemList.begin(), kFixedSystemList.end());
  for (const std::vector<std::string>& group : groups) {
    result.insert(result.end(), group.begin(), group.end());
  }
  SortUnique(result);
  list = std::move(result);
  return true;
}

std::optional<LoaderKind> ChooseLoaderKind(const std::string& extension,
                                           const std::vector<std::string>* systemList) {
  // The built-in lists are checked first, so "tif", "tiff", "jpg" and "jpeg" never reach the
  // system loader, even though the fixed system list names them too.
  if (InList(kTiffList, extension)) return LoaderKind::kTiff;
  if (InList(kJpegList, extension)) return LoaderKind::kJpeg;
  if (systemList != nullptr && !extension.empty()) {
    for (const std::string& entry : *systemList) {
      if (EntryMatches(entry, extension)) return LoaderKind::kSystem;
    }
  }
  return std::nullopt;
}

std::unique_ptr<IImageLoader> CreateImageLoader(const std::string& path) {
  const std::optional<std::string> extension = LoaderExtension(path);
  if (!extension) return nullptr;
  // The system list is needed only when neither built-in list matches.
  const bool builtIn = InList(kTiffList, *extension) || InList(kJpegList, *extension);
  const std::optional<LoaderKind> kind =
      ChooseLoaderKind(*extension, builtIn ? nullptr : SystemList());
  if (!kind) return nullptr;
  switch (*kind) {
    case LoaderKind::kTiff: return std::make_unique<TiffLoader>();
    case LoaderKind::kJpeg: return std::make_unique<JpegLoader>();
    case LoaderKind::kSystem: return std::make_unique<OSDependImageLoader>();
  }
  // Reached only for a value outside the three enumerators.
  return nullptr;
}

bool ListSupportedExtensions(std::vector<std::string>& extensions) {
  const std::vector<std::string>* system = SystemList();
  // Without the system list nothing is reported, not even the built-in TIFF and JPEG extensions.
  if (system == nullptr) return false;
  std::vector<std::string> result = *system;
  result.insert(result.end(), kTiffList.begin(), kTiffList.end());
  result.insert(result.end(), kJpegList.begin(), kJpegList.end());
  SortUnique(result);
  extensions = std::move(result);
  return true;
}
