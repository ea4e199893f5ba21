/*
 * Keeps the dependency rules between selections and the setters that respect them. ListOf gives
 * every value the model defines for an item, each with an enabled flag computed from the current
 * source, size, ink and medium; Enabled and FirstEnabled read it. Normalize walks the chain
 * source, borderless, size, ink, media, quality, expansion, color variant and media-dependent
 * options, replacing each disabled value with a fallback. SetItem checks a value against ListOf or
 * a range, stores it and normalizes, while SetData applies a whole block through SetItem. GetList
 * and GetRange copy lists into buffers the caller can see.
 */
#include "drivers/reference/DriverInstance.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settingslink/VexItemOrder.h"

namespace refdriver {
namespace {

bool Contains(const std::vector<int32_t>& list, int32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Returns false when there is no list: unbound, roll widths outside roll width mode 2, or an item
// the model does not define.
bool DriverInstance::ListOf(int32_t item, std::vector<Element>& out) const {
  out.clear();
  if (!model_) return false;
  const SourceDef& src = Source();
  const MediaDef* media = model_->FindMedia(Current(VexExtItem::kMedia));
  const int32_t ink = Current(VexExtItem::kInk);
  switch (item) {
    case VexExtItem::kPaperSource:
      for (const SourceDef& s : model_->sources) out.push_back({s.id, s.enabled, {}});
      return true;
    case VexExtItem::kBorderless:
      // A source with a nonzero plainSource counts as the borderless variant of that source. Value
      // 1 is offered only on plain sources, and value 2 on variants or on sources that have one.
      out.push_back({1, src.plainSource == 0, {}});
      out.push_back({2, src.borderlessVariant != 0 || src.plainSource != 0, {}});
      return true;
    case VexExtItem::kExpansion:
      out.push_back({1, true, {}});
      // Expansion 2 needs both the source and the current medium to allow it.
      out.push_back({2, src.expansion && media && media->expansion, {}});
      return true;
    case VexExtItem::kPaperSize:
      for (const SizeDef& s : model_->sizes) {
        // A size is enabled when the source lists it. The user-defined size carries its limits in
        // data, in the order min height, min width, max height, max width.
        Element e{s.id, Contains(src.sizes, s.id), {}};
        if (s.id == kVexUserDefinedSize && e.enabled) {
          e.data[0] = src.userSize.minHeight;
          e.data[1] = src.userSize.minWidth;
          e.data[2] = src.userSize.maxHeight;
          e.data[3] = src.userSize.maxWidth;
        }
        out.push_back(e);
      }
      return true;
    case VexExtItem::kInk: {
      const SizeDef* size = model_->FindSize(Current(VexExtItem::kPaperSize));
      for (const InkDef& i : model_->inks)
        out.push_back({i.id, size && (size->inks.empty() || Contains(size->inks, i.id)), {}});
      return true;
    }
    case VexExtItem::kMedia: {
      const InkDef* inkDef = model_->FindInk(ink);
      for (const MediaDef& m : model_->media)
        out.push_back({m.id,
                       inkDef && Contains(inkDef->media, m.id) &&
                           (src.media.empty() || Contains(src.media, m.id)),
                       {}});
      return true;
    }
    case VexExtItem::kQuality: {
      // Uses the medium's quality list for the current ink, falling back to the entry under key 0.
      // For example, ink 2 on a medium with lists for 1 and 0 uses the list for 0. With neither
      // list, every quality is disabled.
      const std::vector<int32_t>* allowed = nullptr;
      if (media) {
        auto it = media->qualities.find(ink);
        if (it == media->qualities.end()) it = media->qualities.find(0);
        if (it != media->qualities.end()) allowed = &it->second;
      }
      for (const QualityDef& q : model_->qualities)
        out.push_back({q.id, allowed && Contains(*allowed, q.id), {}});
      return true;
    }
    case VexExtItem::kRollWidths:
      if (Current(VexExtItem::kRollWidthMode) != 2) return false;
      break;
    default: break;
  }
  const ItemDef* def = model_->FindItem(item);
  if (!def) return false;
  // An item is media-dependent when any medium lists options for it; the color variant has its own
  // rule below.
  bool mediaDependent = item == VexExtItem::kColorVariant;
  for (const MediaDef& m : model_->media)
    mediaDependent = mediaDependent || m.options.count(item) != 0;
  for (const ItemValue& v : def->values) {
    Element e{v.value, v.enabled, {v.data[0], v.data[1], v.data[2], v.data[3]}};
    if (item == VexExtItem::kColorVariant) {
      // Variant 0 is always offered when the model enables it; other variants need ink 1 and a
      // current medium that lists them.
      e.enabled =
          e.enabled && (v.value == 0 || (ink == 1 && media && Contains(media->variants, v.value)));
    } else if (mediaDependent) {
      // A medium with no entry for this item disables all of its values.
      auto it = media ? media->options.find(item) : decltype(media->options.end()){};
      e.enabled = e.enabled && media && it != media->options.end() && Contains(it->second, v.value);
    }
    out.push_back(e);
  }
  return true;
}

// False both for values not in the list and for items without a list.
bool DriverInstance::Enabled(int32_t item, int32_t value) const {
  std::vector<Element> list;
  if (!ListOf(item, list)) return false;
  for (const Element& e : list)
    if (e.value == value) return e.enabled;
  return false;
}

// Keeps the current value when it is enabled. When nothing is enabled, the disabled value stays as
// it is.
void DriverInstance::FirstEnabled(int32_t item) {
  if (Enabled(item, Current(item))) return;
  std::vector<Element> list;
  if (!ListOf(item, list)) return;
  if (item == VexExtItem::kPaperSize) {
    // The source's own order decides which size a driver falls back to.
    for (int32_t id : Source().sizes)
      if (Enabled(item, id)) {
        values_[item] = id;
        return;
      }
  }
  for (const Element& e : list)
    if (e.enabled) {
      values_[item] = e.value;
      return;
    }
}

// The order matters, because each step reads values fixed by the steps before it: inks depend on
// the size, media on the ink, and qualities on both. The source fallback is written back, and
// borderless is always recomputed from the source rather than kept.
void DriverInstance::Normalize() {
  const SourceDef& src = Source();
  values_[VexExtItem::kPaperSource] = src.id;
  values_[VexExtItem::kBorderless] = src.plainSource != 0 ? 2 : 1;
  FirstEnabled(VexExtItem::kPaperSize);
  if (Current(VexExtItem::kPaperSize) == kVexUserDefinedSize) {
    const UserSizeRange& r = Source().userSize;
    // An unset dimension (0) becomes the minimum; any other value is clamped. For example, with a
    // range of 890 to 3300, a width of 5000 becomes 3300.
    userWidth_ = std::clamp(userWidth_ == 0 ? r.minWidth : userWidth_, r.minWidth, r.maxWidth);
    userHeight_ =
        std::clamp(userHeight_ == 0 ? r.minHeight : userHeight_, r.minHeight, r.maxHeight);
  }
  FirstEnabled(VexExtItem::kInk);
  FirstEnabled(VexExtItem::kMedia);
  FirstEnabled(VexExtItem::kQuality);
  // Expansion drops back to 1 when the new source or medium no longer allows 2.
  if (Current(VexExtItem::kExpansion) == 2 && !Enabled(VexExtItem::kExpansion, 2))
    values_[VexExtItem::kExpansion] = 1;
  if (model_->FindItem(VexExtItem::kColorVariant)) FirstEnabled(VexExtItem::kColorVariant);
  // Only media-dependent items are re-checked; other items keep whatever was set.
  for (const auto& [item, def] : model_->items) {
    bool mediaDependent = false;
    for (const MediaDef& m : model_->media)
      mediaDependent = mediaDependent || m.options.count(item) != 0;
    if (mediaDependent) FirstEnabled(item);
  }
}

// Borderless and size have their own rules; every other item goes through the generic check below.
int32_t DriverInstance::SetItem(int32_t item, const VEX_ITEM& block) {
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("setItem:" + std::to_string(item))) return injected;
  const int32_t value = block.value;
  const SourceDef& src = Source();
  switch (item) {
    case VexExtItem::kBorderless:
      // On a plain source, value 2 switches to the borderless variant only if that variant offers
      // the current size. On a variant, value 2 changes nothing, and value 1 switches back to the
      // plain source.
      if (value == 2) {
        if (src.plainSource == 0) {
          if (src.borderlessVariant == 0) return VexResult::kNotAvailable;
          // Refuse rather than silently switch to another paper size.
          const SourceDef* variant = model_->FindSource(src.borderlessVariant);
          if (!variant || !Contains(variant->sizes, Current(VexExtItem::kPaperSize)))
            return VexResult::kNotAvailable;
          values_[VexExtItem::kPaperSource] = src.borderlessVariant;
        }
      } else if (value == 1) {
        if (src.plainSource != 0) values_[VexExtItem::kPaperSource] = src.plainSource;
      } else {
        return VexResult::kNotAvailable;
      }
      // The roll mode follows the new source; Normalize then derives borderless from it.
      values_[VexExtItem::kRollMode] = Source().rollMode;
      Normalize();
      return VexResult::kOk;
    case VexExtItem::kPaperSize:
      // The user-defined size also needs dimensions inside the source's inclusive range. Only then
      // are they stored; other sizes keep the previous user dimensions.
      if (!Enabled(item, value)) return VexResult::kNotAvailable;
      if (value == kVexUserDefinedSize) {
        const UserSizeRange& r = src.userSize;
        if (block.userWidth < r.minWidth || block.userWidth > r.maxWidth ||
            block.userHeight < r.minHeight || block.userHeight > r.maxHeight)
          return VexResult::kNotAvailable;
        userWidth_ = block.userWidth;
        userHeight_ = block.userHeight;
      }
      values_[item] = value;
      Normalize();
      return VexResult::kOk;
    default: break;
  }
  const ItemDef* def = model_->FindItem(item);
  // An item that requires an ink can be set only while that ink is current.
  if (def && def->requiresInk != 0 && Current(VexExtItem::kInk) != def->requiresInk)
    return VexResult::kNotAvailable;
  // Ranged items are checked against their minimum and maximum only, not against a list.
  if (def && def->hasRange) {
    if (value < def->minimum || value > def->maximum) return VexResult::kNotAvailable;
  } else {
    std::vector<Element> list;
    if (!ListOf(item, list)) return VexResult::kNoSuchItem;
    if (!Enabled(item, value)) return VexResult::kNotAvailable;
  }
  values_[item] = value;
  // A new source also resets the roll mode to that source's mode.
  if (item == VexExtItem::kPaperSource) values_[VexExtItem::kRollMode] = Source().rollMode;
  Normalize();
  return VexResult::kOk;
}

// Core items, the ids from paper source to quality, answer even without an item definition. User
// dimensions are filled only for the user-defined size.
int32_t DriverInstance::GetItem(int32_t item, VEX_ITEM& block) const {
  std::memset(&block, 0, sizeof(block));
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("getItem:" + std::to_string(item))) return injected;
  const bool core = item >= VexExtItem::kPaperSource && item <= VexExtItem::kQuality;
  if (!core && !model_->FindItem(item)) return VexResult::kNoSuchItem;
  block.value = Current(item);
  if (item == VexExtItem::kPaperSource) block.attributes = Source().attributes;
  if (item == VexExtItem::kPaperSize && block.value == kVexUserDefinedSize) {
    block.userHeight = userHeight_;
    block.userWidth = userWidth_;
  }
  return VexResult::kOk;
}

// Each item has its own buffer in listBuffers_. The returned pointer stays valid until the next
// GetList for the same item or the next Bind. A ranged item without a list returns count 0
// together with its range.
int32_t DriverInstance::GetList(int32_t item, VEX_LISTHEADER& header,
                                const VEX_LISTELEMENT** elements) {
  std::memset(&header, 0, sizeof(header));
  *elements = nullptr;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("getList:" + std::to_string(item))) return injected;
  std::vector<Element> list;
  if (!ListOf(item, list)) {
    const ItemDef* def = model_->FindItem(item);
    if (!def || !def->hasRange)
      return item == VexExtItem::kRollWidths ? VexResult::kNotAvailable : VexResult::kNoSuchItem;
  }
  std::vector<VEX_LISTELEMENT>& buffer = listBuffers_[item];
  buffer.assign(list.size(), VEX_LISTELEMENT{});
  for (std::size_t i = 0; i < list.size(); ++i) {
    buffer[i].value = list[i].value;
    buffer[i].enabled = list[i].enabled ? 1 : 0;
    std::copy(list[i].data, list[i].data + 4, buffer[i].data);
  }
  header.count = static_cast<int32_t>(buffer.size());
  header.current = Current(item);
  if (const ItemDef* def = model_->FindItem(item); def && def->hasRange) {
    header.hasRange = 1;
    header.minimum = def->minimum;
    header.maximum = def->maximum;
  }
  *elements = buffer.empty() ? nullptr : buffer.data();
  return VexResult::kOk;
}

// Every item in the apply order gets its current value; the set flags stay 0.
int32_t DriverInstance::GetData(VEX_DATAINFW& data) const {
  std::memset(&data, 0, sizeof(data));
  if (!model_) return VexResult::kNotBound;
  for (const auto& [settingsItem, extItem] : kVexItemApplyOrder)
    data.items[settingsItem].value = Current(extItem);
  data.items[VexItem::kPaperSource].attributes = Source().attributes;
  if (Current(VexExtItem::kPaperSize) == kVexUserDefinedSize) {
    data.items[VexItem::kPaperSize].userHeight = userHeight_;
    data.items[VexItem::kPaperSize].userWidth = userWidth_;
  }
  data.items[VexItem::kCopies].value = copies_;
  return VexResult::kOk;
}

// Only items marked set are applied, in kVexItemApplyOrder, and the first failure is returned with
// the earlier items kept. Copies (1 to 999) is checked last, so a bad count still leaves the items
// changed.
int32_t DriverInstance::SetData(const VEX_DATAINFW& data) {
  if (!model_) return VexResult::kNotBound;
  for (const auto& [settingsItem, extItem] : kVexItemApplyOrder) {
    const VEX_ITEM& item = data.items[settingsItem];
    if (item.set != 1) continue;
    if (int32_t code = SetItem(extItem, item)) return code;
  }
  const VEX_ITEM& copies = data.items[VexItem::kCopies];
  if (copies.set == 1) {
    if (copies.value < 1 || copies.value > 999) return VexResult::kNotAvailable;
    copies_ = copies.value;
  }
  return VexResult::kOk;
}

// Each list is cut to the capacity of its array, and its count gives the number actually copied.
// Capability i is enabled only if the model lists it as true; indexes beyond the model's list are
// disabled.
int32_t DriverInstance::GetRange(VEX_RANGEINFW& range) const {
  std::memset(&range, 0, sizeof(range));
  if (!model_) return VexResult::kNotBound;
  auto fill = [this](int32_t item, int32_t& count, VEX_LISTELEMENT* elements,
                     std::size_t capacity) {
    std::vector<Element> list;
    ListOf(item, list);
    const std::size_t n = std::min(list.size(), capacity);
    for (std::size_t i = 0; i < n; ++i) {
      elements[i].value = list[i].value;
      elements[i].enabled = list[i].enabled ? 1 : 0;
      std::copy(list[i].data, list[i].data + 4, elements[i].data);
    }
    count = static_cast<int32_t>(n);
  };
  fill(VexExtItem::kPaperSource, range.sourceCount, range.sources, std::size(range.sources));
  fill(VexExtItem::kExpansion, range.expansionCount, range.expansions, std::size(range.expansions));
  fill(VexExtItem::kPaperSize, range.sizeCount, range.sizes, std::size(range.sizes));
  fill(VexExtItem::kInk, range.inkCount, range.inks, std::size(range.inks));
  fill(VexExtItem::kMedia, range.mediaCount, range.media, std::size(range.media));
  range.capabilityCount = static_cast<int32_t>(std::size(range.capabilities));
  for (int i = 0; i < range.capabilityCount; ++i) {
    range.capabilities[i].value = i;
    range.capabilities[i].enabled =
        static_cast<std::size_t>(i) < model_->capabilities.size() && model_->capabilities[i] ? 1
                                                                                             : 0;
  }
  return VexResult::kOk;
}

}  // namespace refdriver
