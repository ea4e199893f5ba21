/*
 * Builds the suffix list the module offers. It walks the codec library's loader classes and keeps
 * the file loaders that may open photographs. It normalises their suffixes and drops any suffix
 * already claimed, then appends the BMP and ICO decoder's groups unless they overlap a group
 * already listed. The groups keep the library's walk order.
 */
#include "platform/codec/module/ModuleSuffixes.h"

#include <vips/vips.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "platform/codec/module/CodecLibrary.h"
#include "platform/codec/module/PixbufDecoder.h"

namespace platform {
namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Callback for vips_foreign_map; returning null continues the walk to the next loader.
void* CollectLoader(void* item, void* a, void* /*b*/) {
  auto* groups = static_cast<std::vector<std::vector<std::string>>*>(a);
  auto* objectClass = VIPS_OBJECT_CLASS(item);
  auto* foreignClass = VIPS_FOREIGN_CLASS(item);
  // File loaders only; the buffer and source variants repeat their suffixes.
  if (objectClass->nickname == nullptr || !EndsWith(objectClass->nickname, "load")) return nullptr;
  if (foreignClass->suffs == nullptr) return nullptr;
  // Untrusted and blocked loaders and formats that are not photographs are
  // not offered.
  if (!IsPhotographLoader(objectClass->nickname)) return nullptr;
  std::vector<std::string> group;
  for (const char* const* s = foreignClass->suffs; *s != nullptr; ++s) {
    std::string suffix(*s);
    // Normalises a suffix such as ".JPG" to "jpg" by removing dots and lowering ASCII capitals.
    suffix.erase(std::remove(suffix.begin(), suffix.end(), '.'), suffix.end());
    for (char& c : suffix) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Each suffix belongs to the first loader that lists it.
    bool listed = suffix.empty() || std::find(group.begin(), group.end(), suffix) != group.end();
    for (const std::vector<std::string>& earlier : *groups) {
      listed = listed || std::find(earlier.begin(), earlier.end(), suffix) != earlier.end();
    }
    if (!listed) group.push_back(std::move(suffix));
  }
  // A loader whose suffixes were all claimed adds nothing, and an identical group is not added
  // twice.
  if (!group.empty() && std::find(groups->begin(), groups->end(), group) == groups->end()) {
    groups->push_back(std::move(group));
  }
  return nullptr;
}

}  // namespace

bool ModuleSuffixGroups(std::vector<std::vector<std::string>>& groups) {
  groups.clear();
  if (!InitCodecLibrary()) return false;
  vips_foreign_map("VipsForeignLoad", CollectLoader, &groups, nullptr);
  // A pixbuf group is dropped whole if any one of its suffixes is already listed; it is not
  // trimmed.
  for (std::vector<std::string>& group : PixbufSuffixGroups()) {
    bool listed = false;
    for (const std::vector<std::string>& earlier : groups) {
      for (const std::string& suffix : group) {
        listed = listed || std::find(earlier.begin(), earlier.end(), suffix) != earlier.end();
      }
    }
    if (!listed) groups.push_back(std::move(group));
  }
  return true;
}

}  // namespace platform
