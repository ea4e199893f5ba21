#include "platform/codec/CodecSuffixes.h"

#include <vips/vips.h>

#include <algorithm>
#include <mutex>
#include <string_view>

namespace platform {
namespace {

bool InitCodecLibrary() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = VIPS_INIT("quillot") == 0; });
  return ok;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void* CollectLoader(void* item, void* a, void* /*b*/) {
  auto* groups = static_cast<std::vector<std::vector<std::string>>*>(a);
  auto* objectClass = VIPS_OBJECT_CLASS(item);
  auto* foreignClass = VIPS_FOREIGN_CLASS(item);
  // File loaders only; the buffer and source variants repeat their suffixes.
  if (objectClass->nickname == nullptr || !EndsWith(objectClass->nickname, "load")) return nullptr;
  if (foreignClass->suffs == nullptr) return nullptr;
  std::vector<std::string> group;
  for (const char* const* s = foreignClass->suffs; *s != nullptr; ++s) {
    std::string suffix(*s);
    suffix.erase(std::remove(suffix.begin(), suffix.end(), '.'), suffix.end());
    if (!suffix.empty() && std::find(group.begin(), group.end(), suffix) == group.end()) {
      group.push_back(std::move(suffix));
    }
  }
  if (!group.empty() && std::find(groups->begin(), groups->end(), group) == groups->end()) {
    groups->push_back(std::move(group));
  }
  return nullptr;
}

}  // namespace

bool LoaderSuffixGroups(std::vector<std::vector<std::string>>& groups) {
  groups.clear();
  if (!InitCodecLibrary()) return false;
  vips_foreign_map("VipsForeignLoad", CollectLoader, &groups, nullptr);
  return true;
}

}  // namespace platform
