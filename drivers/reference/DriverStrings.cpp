/*
 * Looks up display strings of the bound model by kind and id. GetString converts the UTF-8 name
 * into a UTF-16 string the caller owns. GetExtensionString and GetExtensionStringList keep their
 * converted results in strings_ and lists_, keyed by the (kind, id) pair, and hand out pointers
 * into those caches instead. Each method checks for a bound model first, then lets the model
 * inject a failure for the kind, and only then resolves the value.
 */
#include "drivers/reference/DriverInstance.h"

#include <string>

#include "settingslink/VexText.h"

namespace refdriver {

int32_t DriverInstance::GetString(int32_t kind, int32_t id, std::u16string& text) const {
  // Cleared first so that every failure return leaves the caller with an empty string.
  text.clear();
  if (!model_) return VexResult::kNotBound;
  // A nonzero injected code for the key (for kind 3 the key is "getString:3") is returned in place
  // of the lookup.
  if (int32_t injected = Injected("getString:" + std::to_string(kind))) return injected;
  std::string utf8;
  switch (kind) {
    case VexStringKind::kPaperSource:
      if (const SourceDef* s = model_->FindSource(id))
        utf8 = s->name;
      else
        return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kPaperSize:
      if (const SizeDef* s = model_->FindSize(id))
        utf8 = s->name;
      else
        return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kMedia:
      if (const MediaDef* m = model_->FindMedia(id))
        utf8 = m->name;
      else
        return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kQuality:
      if (const QualityDef* q = model_->FindQuality(id))
        utf8 = q->name;
      else
        return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kInk:
      if (const InkDef* i = model_->FindInk(id))
        utf8 = i->name;
      else
        return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kMediaSecondName: {
      const MediaDef* m = model_->FindMedia(id);
      // An empty second name counts as absent, while the other kinds return their names even when
      // empty.
      if (!m || m->secondName.empty()) return VexResult::kNoSuchItem;
      utf8 = m->secondName;
      break;
    }
    case VexStringKind::kDataFile:
      if (model_->dataFile.empty()) return VexResult::kNoSuchItem;
      utf8 = ModuleFolder() + model_->dataFile;
      break;
    case VexStringKind::kModelName: utf8 = model_->displayName; break;
    default: return VexResult::kNoSuchItem;
  }
  text = vextext::ToUtf16(utf8);
  return VexResult::kOk;
}

int32_t DriverInstance::GetExtensionString(int32_t kind, int32_t id, const char16_t** text) {
  if (!text) return VexResult::kBadArgument;
  *text = nullptr;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("extString:" + std::to_string(kind))) return injected;
  // A cache hit skips the model entirely. A failed lookup stores nothing, so it is repeated on
  // every call.
  auto cached = strings_.find({kind, id});
  if (cached == strings_.end()) {
    std::string utf8;
    bool found = false;
    // Explicit entries are keyed "kind:id" (kind 5, id 2 gives "5:2") and win over the item
    // fallback below.
    auto it = model_->extensionStrings.find(std::to_string(kind) + ":" + std::to_string(id));
    if (it != model_->extensionStrings.end()) {
      utf8 = it->second;
      found = true;
    } else if (kind > 2000) {
      if (const ItemDef* def = model_->FindItem(kind - 2000))
        for (const ItemValue& v : def->values)
          if (v.value == id) {
            utf8 = v.name;
            found = true;
          }
    }
    if (!found) return VexResult::kNoSuchItem;
    cached = strings_.emplace(std::make_pair(kind, id), vextext::ToUtf16(utf8)).first;
  }
  *text = cached->second.c_str();
  return VexResult::kOk;
}

int32_t DriverInstance::GetExtensionStringList(int32_t kind, int32_t id,
                                               const char16_t* const** list, int32_t* count) {
  if (!list || !count) return VexResult::kBadArgument;
  *list = nullptr;
  *count = 0;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("extStringList:" + std::to_string(kind))) return injected;
  if (kind != 1) return VexResult::kNoSuchItem;
  const MediaDef* media = model_->FindMedia(id);
  if (!media || media->profile.empty()) return VexResult::kNoSuchItem;
  // operator[] creates an empty entry on first use. entry.first holds the strings and entry.second
  // holds pointers to them.
  auto& entry = lists_[{kind, id}];
  // The pointers are taken only after all strings are in place, since growing entry.first can move
  // them.
  if (entry.first.empty()) {
    // A profile given as an absolute path lies outside the module's folder.
    const bool absolute = media->profile.front() == '/';
    // A relative profile "a.icc" resolves to ModuleFolder() + "profiles/a.icc".
    entry.first.push_back(vextext::ToUtf16(
        absolute ? media->profile : ModuleFolder() + "profiles/" + media->profile));
    entry.second.clear();
    for (const std::u16string& s : entry.first) entry.second.push_back(s.c_str());
  }
  *list = entry.second.data();
  *count = static_cast<int32_t>(entry.second.size());
  return VexResult::kOk;
}

}  // namespace refdriver
