#include "drivers/reference/DriverInstance.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/spooler/Spooler.h"
#include "settingslink/VexText.h"

namespace refdriver {
namespace {

int32_t Round(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

bool Contains(const std::vector<int32_t>& list, int32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Trampolines of the extension table; the context is the instance.
DriverInstance* Self(void* context) { return static_cast<DriverInstance*>(context); }

int32_t TableGetString(const char16_t** text, void* context, int32_t kind, int32_t id) {
  try {
    return Self(context)->GetExtensionString(kind, id, text);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableGetStringList(const char16_t* const** list, int32_t* count, void* context, int32_t kind,
                           int32_t id) {
  try {
    return Self(context)->GetExtensionStringList(kind, id, list, count);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableEntry56(void* context, int32_t a, int32_t b, int32_t c, uint8_t flag) {
  return Self(context)->Entry56(a, b, c, flag);
}
int32_t TableEntry64(void* context, int32_t a, int32_t b, int32_t c) {
  return Self(context)->Entry64(a, b, c);
}
int32_t TableSetItem(int32_t item, VEX_ITEM* block, void* context) {
  if (!block) return VexResult::kBadArgument;
  // Only a block marked "set" changes the item.
  if (block->set != 1) return VexResult::kOk;
  try {
    return Self(context)->SetItem(item, *block);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableGetItem(int32_t item, VEX_ITEM* block, void* context) {
  if (!block) return VexResult::kBadArgument;
  return Self(context)->GetItem(item, *block);
}
int32_t TableGetList(int32_t item, VEX_LISTHEADER* header, const VEX_LISTELEMENT** elements, void* context) {
  if (!header || !elements) return VexResult::kBadArgument;
  try {
    return Self(context)->GetList(item, *header, elements);
  } catch (...) {
    return VexResult::kBadArgument;
  }
}
int32_t TableQuery(int32_t what, int32_t id, int32_t, int32_t, int32_t* value, void* context) {
  if (!value) return VexResult::kBadArgument;
  return Self(context)->Query(what, id, value);
}

// Settings block item -> extension item, in the order items are applied.
constexpr std::pair<int, int32_t> kSettingsToExtension[] = {
    {VexItem::kPaperSource, ExtItem::kPaperSource}, {VexItem::kBorderless, ExtItem::kBorderless},
    {VexItem::kPaperSize, ExtItem::kPaperSize},     {VexItem::kExpansion, ExtItem::kExpansion},
    {VexItem::kInk, ExtItem::kInk},                 {VexItem::kMedia, ExtItem::kMedia},
    {VexItem::kQuality, ExtItem::kQuality},         {VexItem::kColorVariant, ExtItem::kColorVariant},
    {VexItem::kPrintDirection, ExtItem::kPrintDirection}, {VexItem::kRollMode, ExtItem::kRollMode},
};

}  // namespace

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&TableQuery), &info) == 0 || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string DriverNameOfQueue(const std::string& queueName) {
  // The engine's spooler describes the queue (queues.json of the folder
  // spooler, or CUPS' make and model); a name no queue carries is taken as
  // a driver name itself.
  try {
    if (std::unique_ptr<platform::Spooler> spooler = platform::OpenSpooler())
      if (std::optional<platform::SpoolQueue> queue = spooler->FindQueue(queueName))
        if (!queue->driverName.empty()) return queue->driverName;
  } catch (...) {
  }
  return queueName;
}

DriverInstance::DriverInstance(int32_t version) : version_(version) {
  table_.context = this;
  table_.getString = &TableGetString;
  table_.getStringList = &TableGetStringList;
  table_.entry56 = &TableEntry56;
  table_.entry64 = &TableEntry64;
  table_.setItem = &TableSetItem;
  table_.getItem = &TableGetItem;
  table_.getList = &TableGetList;
  table_.query = &TableQuery;
}

std::string DriverInstance::ModuleFolder() const { return refdriver::ModuleFolder(); }

int32_t DriverInstance::Injected(const std::string& call) const {
  return model_ ? model_->Failure(call) : 0;
}

int32_t DriverInstance::Bind(const std::u16string& printerName, VEX_PRINTERTYPEW* type) {
  if (!type) return VexResult::kBadArgument;
  std::memset(type, 0, sizeof(*type));
  model_.reset();
  values_.clear();
  // Texts handed out through the extension table stay valid until the
  // instance is disposed, across binds too: keep the old ones.
  if (!strings_.empty()) retiredStrings_.push_back(std::move(strings_));
  if (!lists_.empty()) retiredLists_.push_back(std::move(lists_));
  strings_.clear();
  lists_.clear();
  listBuffers_.clear();
  const std::string driver = DriverNameOfQueue(vextext::ToUtf8(printerName));
  int32_t code = 0;
  std::optional<PrinterModel> found = FindPrinterModel(ModuleFolder() + "models", driver, code);
  if (!found) return code;
  model_ = std::make_unique<PrinterModel>(std::move(*found));
  if (int32_t injected = Injected("VEX_PrinterSpecifiesW")) {
    model_.reset();
    return injected;
  }
  for (const auto& [item, def] : model_->items) values_[item] = def.defaultValue;
  values_[ExtItem::kPaperSource] = model_->defaults.source;
  values_[ExtItem::kPaperSize] = model_->defaults.size;
  values_[ExtItem::kInk] = model_->defaults.ink;
  values_[ExtItem::kMedia] = model_->defaults.media;
  values_[ExtItem::kQuality] = model_->defaults.quality;
  values_[ExtItem::kExpansion] = 1;
  values_[ExtItem::kRollMode] = Source().rollMode;
  if (!values_.count(ExtItem::kColorVariant)) values_[ExtItem::kColorVariant] = 0;
  copies_ = model_->defaults.copies;
  Normalize();

  type->printerClass = model_->printerClass;
  type->printerType = model_->printerType;
  type->lowerTrayFlag = model_->lowerTrayFlag;
  type->version = model_->version;
  type->extension = model_->extensionTable ? &table_ : nullptr;
  type->supported = model_->supported;
  type->flags = model_->flags;
  vextext::CopyToBuffer(vextext::ToUtf16(model_->displayName), type->modelName, 64);
  return VexResult::kOk;
}

const SourceDef& DriverInstance::Source() const {
  const SourceDef* src = model_->FindSource(Current(ExtItem::kPaperSource));
  return src ? *src : model_->sources.front();
}

int32_t DriverInstance::Current(int32_t item) const {
  auto it = values_.find(item);
  if (it != values_.end()) return it->second;
  const ItemDef* def = model_ ? model_->FindItem(item) : nullptr;
  return def ? def->defaultValue : 0;
}

bool DriverInstance::ListOf(int32_t item, std::vector<Element>& out) const {
  out.clear();
  if (!model_) return false;
  const SourceDef& src = Source();
  const MediaDef* media = model_->FindMedia(Current(ExtItem::kMedia));
  const int32_t ink = Current(ExtItem::kInk);
  switch (item) {
    case ExtItem::kPaperSource:
      for (const SourceDef& s : model_->sources) out.push_back({s.id, s.enabled, {}});
      return true;
    case ExtItem::kBorderless:
      out.push_back({1, src.plainSource == 0, {}});
      out.push_back({2, src.borderlessVariant != 0 || src.plainSource != 0, {}});
      return true;
    case ExtItem::kExpansion:
      out.push_back({1, true, {}});
      out.push_back({2, src.expansion && media && media->expansion, {}});
      return true;
    case ExtItem::kPaperSize:
      for (const SizeDef& s : model_->sizes) {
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
    case ExtItem::kInk: {
      const SizeDef* size = model_->FindSize(Current(ExtItem::kPaperSize));
      for (const InkDef& i : model_->inks)
        out.push_back({i.id, size && (size->inks.empty() || Contains(size->inks, i.id)), {}});
      return true;
    }
    case ExtItem::kMedia: {
      const InkDef* inkDef = model_->FindInk(ink);
      for (const MediaDef& m : model_->media)
        out.push_back({m.id, inkDef && Contains(inkDef->media, m.id) && (src.media.empty() || Contains(src.media, m.id)), {}});
      return true;
    }
    case ExtItem::kQuality: {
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
    case ExtItem::kRollWidths:
      if (Current(ExtItem::kRollWidthMode) != 2) return false;
      break;
    default:
      break;
  }
  const ItemDef* def = model_->FindItem(item);
  if (!def) return false;
  bool mediaDependent = item == ExtItem::kColorVariant;
  for (const MediaDef& m : model_->media) mediaDependent = mediaDependent || m.options.count(item) != 0;
  for (const ItemValue& v : def->values) {
    Element e{v.value, v.enabled, {v.data[0], v.data[1], v.data[2], v.data[3]}};
    if (item == ExtItem::kColorVariant) {
      e.enabled = e.enabled && (v.value == 0 || (ink == 1 && media && Contains(media->variants, v.value)));
    } else if (mediaDependent) {
      auto it = media ? media->options.find(item) : decltype(media->options.end()){};
      e.enabled = e.enabled && media && it != media->options.end() && Contains(it->second, v.value);
    }
    out.push_back(e);
  }
  return true;
}

bool DriverInstance::Enabled(int32_t item, int32_t value) const {
  std::vector<Element> list;
  if (!ListOf(item, list)) return false;
  for (const Element& e : list)
    if (e.value == value) return e.enabled;
  return false;
}

void DriverInstance::FirstEnabled(int32_t item) {
  if (Enabled(item, Current(item))) return;
  std::vector<Element> list;
  if (!ListOf(item, list)) return;
  if (item == ExtItem::kPaperSize) {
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

void DriverInstance::Normalize() {
  const SourceDef& src = Source();
  values_[ExtItem::kPaperSource] = src.id;
  values_[ExtItem::kBorderless] = src.plainSource != 0 ? 2 : 1;
  FirstEnabled(ExtItem::kPaperSize);
  if (Current(ExtItem::kPaperSize) == kVexUserDefinedSize) {
    const UserSizeRange& r = Source().userSize;
    userWidth_ = std::clamp(userWidth_ == 0 ? r.minWidth : userWidth_, r.minWidth, r.maxWidth);
    userHeight_ = std::clamp(userHeight_ == 0 ? r.minHeight : userHeight_, r.minHeight, r.maxHeight);
  }
  FirstEnabled(ExtItem::kInk);
  FirstEnabled(ExtItem::kMedia);
  FirstEnabled(ExtItem::kQuality);
  if (Current(ExtItem::kExpansion) == 2 && !Enabled(ExtItem::kExpansion, 2)) values_[ExtItem::kExpansion] = 1;
  if (model_->FindItem(ExtItem::kColorVariant)) FirstEnabled(ExtItem::kColorVariant);
  for (const auto& [item, def] : model_->items) {
    bool mediaDependent = false;
    for (const MediaDef& m : model_->media) mediaDependent = mediaDependent || m.options.count(item) != 0;
    if (mediaDependent) FirstEnabled(item);
  }
}

int32_t DriverInstance::SetItem(int32_t item, const VEX_ITEM& block) {
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("setItem:" + std::to_string(item))) return injected;
  const int32_t value = block.value;
  const SourceDef& src = Source();
  switch (item) {
    case ExtItem::kBorderless:
      if (value == 2) {
        if (src.plainSource == 0) {
          if (src.borderlessVariant == 0) return VexResult::kNotAvailable;
          // Refuse rather than silently switch to another paper size.
          const SourceDef* variant = model_->FindSource(src.borderlessVariant);
          if (!variant || !Contains(variant->sizes, Current(ExtItem::kPaperSize))) return VexResult::kNotAvailable;
          values_[ExtItem::kPaperSource] = src.borderlessVariant;
        }
      } else if (value == 1) {
        if (src.plainSource != 0) values_[ExtItem::kPaperSource] = src.plainSource;
      } else {
        return VexResult::kNotAvailable;
      }
      values_[ExtItem::kRollMode] = Source().rollMode;
      Normalize();
      return VexResult::kOk;
    case ExtItem::kPaperSize:
      if (!Enabled(item, value)) return VexResult::kNotAvailable;
      if (value == kVexUserDefinedSize) {
        const UserSizeRange& r = src.userSize;
        if (block.userWidth < r.minWidth || block.userWidth > r.maxWidth || block.userHeight < r.minHeight ||
            block.userHeight > r.maxHeight)
          return VexResult::kNotAvailable;
        userWidth_ = block.userWidth;
        userHeight_ = block.userHeight;
      }
      values_[item] = value;
      Normalize();
      return VexResult::kOk;
    default:
      break;
  }
  const ItemDef* def = model_->FindItem(item);
  if (def && def->requiresInk != 0 && Current(ExtItem::kInk) != def->requiresInk) return VexResult::kNotAvailable;
  if (def && def->hasRange) {
    if (value < def->minimum || value > def->maximum) return VexResult::kNotAvailable;
  } else {
    std::vector<Element> list;
    if (!ListOf(item, list)) return VexResult::kNoSuchItem;
    if (!Enabled(item, value)) return VexResult::kNotAvailable;
  }
  values_[item] = value;
  if (item == ExtItem::kPaperSource) values_[ExtItem::kRollMode] = Source().rollMode;
  Normalize();
  return VexResult::kOk;
}

int32_t DriverInstance::GetItem(int32_t item, VEX_ITEM& block) const {
  std::memset(&block, 0, sizeof(block));
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("getItem:" + std::to_string(item))) return injected;
  const bool core = item >= ExtItem::kPaperSource && item <= ExtItem::kQuality;
  if (!core && !model_->FindItem(item)) return VexResult::kNoSuchItem;
  block.value = Current(item);
  if (item == ExtItem::kPaperSource) block.attributes = Source().attributes;
  if (item == ExtItem::kPaperSize && block.value == kVexUserDefinedSize) {
    block.userHeight = userHeight_;
    block.userWidth = userWidth_;
  }
  return VexResult::kOk;
}

int32_t DriverInstance::GetList(int32_t item, VEX_LISTHEADER& header, const VEX_LISTELEMENT** elements) {
  std::memset(&header, 0, sizeof(header));
  *elements = nullptr;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("getList:" + std::to_string(item))) return injected;
  std::vector<Element> list;
  if (!ListOf(item, list)) {
    const ItemDef* def = model_->FindItem(item);
    if (!def || !def->hasRange) return item == ExtItem::kRollWidths ? VexResult::kNotAvailable : VexResult::kNoSuchItem;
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

int32_t DriverInstance::GetData(VEX_DATAINFW& data) const {
  std::memset(&data, 0, sizeof(data));
  if (!model_) return VexResult::kNotBound;
  for (const auto& [settingsItem, extItem] : kSettingsToExtension) data.items[settingsItem].value = Current(extItem);
  data.items[VexItem::kPaperSource].attributes = Source().attributes;
  if (Current(ExtItem::kPaperSize) == kVexUserDefinedSize) {
    data.items[VexItem::kPaperSize].userHeight = userHeight_;
    data.items[VexItem::kPaperSize].userWidth = userWidth_;
  }
  data.items[VexItem::kCopies].value = copies_;
  return VexResult::kOk;
}

int32_t DriverInstance::SetData(const VEX_DATAINFW& data) {
  if (!model_) return VexResult::kNotBound;
  for (const auto& [settingsItem, extItem] : kSettingsToExtension) {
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

int32_t DriverInstance::GetRange(VEX_RANGEINFW& range) const {
  std::memset(&range, 0, sizeof(range));
  if (!model_) return VexResult::kNotBound;
  auto fill = [this](int32_t item, int32_t& count, VEX_LISTELEMENT* elements, std::size_t capacity) {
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
  fill(ExtItem::kPaperSource, range.sourceCount, range.sources, std::size(range.sources));
  fill(ExtItem::kExpansion, range.expansionCount, range.expansions, std::size(range.expansions));
  fill(ExtItem::kPaperSize, range.sizeCount, range.sizes, std::size(range.sizes));
  fill(ExtItem::kInk, range.inkCount, range.inks, std::size(range.inks));
  fill(ExtItem::kMedia, range.mediaCount, range.media, std::size(range.media));
  range.capabilityCount = static_cast<int32_t>(std::size(range.capabilities));
  for (int i = 0; i < range.capabilityCount; ++i) {
    range.capabilities[i].value = i;
    range.capabilities[i].enabled =
        static_cast<std::size_t>(i) < model_->capabilities.size() && model_->capabilities[i] ? 1 : 0;
  }
  return VexResult::kOk;
}

int32_t DriverInstance::GetPrintingInfo(VEX_PRINTINGINFW& info) const {
  std::memset(&info, 0, sizeof(info));
  if (!model_) return VexResult::kNotBound;
  const SourceDef& src = Source();
  const int32_t sizeId = Current(ExtItem::kPaperSize);
  const SizeDef* size = model_->FindSize(sizeId);
  const QualityDef* quality = model_->FindQuality(Current(ExtItem::kQuality));
  int32_t rx = model_->resolutionX, ry = model_->resolutionY;
  if (quality && quality->resolutionX > 0) {
    rx = quality->resolutionX;
    ry = quality->resolutionY;
  }
  const int32_t w = sizeId == kVexUserDefinedSize ? userWidth_ : (size ? size->width : 0);
  const int32_t h = sizeId == kVexUserDefinedSize ? userHeight_ : (size ? size->height : 0);
  const Margins& m = Current(ExtItem::kExpansion) == 2 ? src.expandedMargins : src.margins;
  const int32_t paperW = Round(w * rx / 254.0), paperH = Round(h * ry / 254.0);
  const int32_t left = Round(m.left * rx / 254.0), top = Round(m.top * ry / 254.0);
  const int32_t right = Round(m.right * rx / 254.0), bottom = Round(m.bottom * ry / 254.0);
  info.paperWidth = paperW;
  info.paperHeight = paperH;
  info.printableWidth = paperW - left - right;
  info.printableHeight = paperH - top - bottom;
  info.resolutionX = info.fallbackResolutionX = rx;
  info.resolutionY = info.fallbackResolutionY = ry;
  info.leftOffset = static_cast<int16_t>(std::clamp(left, -32768, 32767));
  info.topOffset = static_cast<int16_t>(std::clamp(top, -32768, 32767));
  for (const PrintingOverride& o : model_->printingOverrides) {
    if (o.size != sizeId || o.source != src.id) continue;
    for (const auto& [field, value] : o.fields) {
      if (field == "printableWidth") info.printableWidth = value;
      else if (field == "printableHeight") info.printableHeight = value;
      else if (field == "paperWidth") info.paperWidth = value;
      else if (field == "paperHeight") info.paperHeight = value;
      else if (field == "resolutionX") info.resolutionX = value;
      else if (field == "resolutionY") info.resolutionY = value;
      else if (field == "fallbackResolutionX") info.fallbackResolutionX = value;
      else if (field == "fallbackResolutionY") info.fallbackResolutionY = value;
      else if (field == "leftOffset") info.leftOffset = static_cast<int16_t>(value);
      else if (field == "topOffset") info.topOffset = static_cast<int16_t>(value);
    }
  }
  return VexResult::kOk;
}

int32_t DriverInstance::GetString(int32_t kind, int32_t id, std::u16string& text) const {
  text.clear();
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("getString:" + std::to_string(kind))) return injected;
  std::string utf8;
  switch (kind) {
    case VexStringKind::kPaperSource:
      if (const SourceDef* s = model_->FindSource(id)) utf8 = s->name; else return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kPaperSize:
      if (const SizeDef* s = model_->FindSize(id)) utf8 = s->name; else return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kMedia:
      if (const MediaDef* m = model_->FindMedia(id)) utf8 = m->name; else return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kQuality:
      if (const QualityDef* q = model_->FindQuality(id)) utf8 = q->name; else return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kInk:
      if (const InkDef* i = model_->FindInk(id)) utf8 = i->name; else return VexResult::kNoSuchItem;
      break;
    case VexStringKind::kMediaSecondName: {
      const MediaDef* m = model_->FindMedia(id);
      if (!m || m->secondName.empty()) return VexResult::kNoSuchItem;
      utf8 = m->secondName;
      break;
    }
    case VexStringKind::kDataFile:
      if (model_->dataFile.empty()) return VexResult::kNoSuchItem;
      utf8 = ModuleFolder() + model_->dataFile;
      break;
    case VexStringKind::kModelName:
      utf8 = model_->displayName;
      break;
    default:
      return VexResult::kNoSuchItem;
  }
  text = vextext::ToUtf16(utf8);
  return VexResult::kOk;
}

int32_t DriverInstance::GetExtensionString(int32_t kind, int32_t id, const char16_t** text) {
  if (!text) return VexResult::kBadArgument;
  *text = nullptr;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("extString:" + std::to_string(kind))) return injected;
  auto cached = strings_.find({kind, id});
  if (cached == strings_.end()) {
    std::string utf8;
    bool found = false;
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

int32_t DriverInstance::GetExtensionStringList(int32_t kind, int32_t id, const char16_t* const** list,
                                               int32_t* count) {
  if (!list || !count) return VexResult::kBadArgument;
  *list = nullptr;
  *count = 0;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("extStringList:" + std::to_string(kind))) return injected;
  if (kind != 1) return VexResult::kNoSuchItem;
  const MediaDef* media = model_->FindMedia(id);
  if (!media || media->profile.empty()) return VexResult::kNoSuchItem;
  auto& entry = lists_[{kind, id}];
  if (entry.first.empty()) {
    entry.first.push_back(vextext::ToUtf16(ModuleFolder() + "profiles/" + media->profile));
    entry.second.clear();
    for (const std::u16string& s : entry.first) entry.second.push_back(s.c_str());
  }
  *list = entry.second.data();
  *count = static_cast<int32_t>(entry.second.size());
  return VexResult::kOk;
}

int32_t DriverInstance::Query(int32_t what, int32_t id, int32_t* value) const {
  *value = 0;
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("query:" + std::to_string(what))) return injected;
  if (what != kVexQueryUserDefinedMedia) return VexResult::kNoSuchItem;
  const MediaDef* media = model_->FindMedia(id);
  if (!media || !media->userDefined) return VexResult::kNoSuchItem;
  *value = *media->userDefined ? 1 : 0;
  return VexResult::kOk;
}

int32_t DriverInstance::Entry56(int32_t a, int32_t b, int32_t c, uint8_t flag) {
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("entry56")) return injected;
  entryArgs_[0] = a;
  entryArgs_[1] = b;
  entryArgs_[2] = c;
  entryArgs_[3] = flag;
  return VexResult::kOk;
}

int32_t DriverInstance::Entry64(int32_t a, int32_t b, int32_t c) {
  if (!model_) return VexResult::kNotBound;
  if (int32_t injected = Injected("entry64")) return injected;
  entryArgs_[4] = a;
  entryArgs_[5] = b;
  entryArgs_[6] = c;
  return VexResult::kOk;
}

int32_t DriverInstance::GetDevMode(_devicemodeW* devMode, int32_t* size) const {
  if (!size) return VexResult::kBadArgument;
  if (!model_) return VexResult::kNotBound;
  const int32_t needed = static_cast<int32_t>(sizeof(_devicemodeW));
  if (!devMode) {
    *size = needed;
    return VexResult::kOk;
  }
  if (*size < needed) {
    *size = needed;
    return VexResult::kBufferTooSmall;
  }
  std::memset(devMode, 0, sizeof(*devMode));
  devMode->magic = kVexDevModeMagic;
  devMode->size = sizeof(_devicemodeW);
  vextext::CopyToBuffer(vextext::ToUtf16(model_->displayName), devMode->deviceName, 64);
  const int32_t sizeId = Current(ExtItem::kPaperSize);
  const SizeDef* size2 = model_->FindSize(sizeId);
  devMode->paperSize = sizeId;
  devMode->paperWidth = sizeId == kVexUserDefinedSize ? userWidth_ : (size2 ? size2->width : 0);
  devMode->paperHeight = sizeId == kVexUserDefinedSize ? userHeight_ : (size2 ? size2->height : 0);
  VEX_PRINTINGINFW info{};
  GetPrintingInfo(info);
  // A printing-information override may zero the first pair; the DEVMODE
  // then carries the second pair, never 0 dpi.
  const bool firstPair = info.resolutionX > 0 && info.resolutionY > 0;
  devMode->resolutionX = firstPair ? info.resolutionX : info.fallbackResolutionX;
  devMode->resolutionY = firstPair ? info.resolutionY : info.fallbackResolutionY;
  devMode->copies = copies_;
  devMode->mediaType = Current(ExtItem::kMedia);
  devMode->quality = Current(ExtItem::kQuality);
  devMode->paperSource = Current(ExtItem::kPaperSource);
  devMode->ink = Current(ExtItem::kInk);
  devMode->borderless = Current(ExtItem::kBorderless) == 2 ? 1 : 0;
  std::u16string text;
  if (GetString(VexStringKind::kMedia, devMode->mediaType, text) == 0)
    vextext::CopyToBuffer(text, devMode->mediaName, 64);
  if (GetString(VexStringKind::kQuality, devMode->quality, text) == 0)
    vextext::CopyToBuffer(text, devMode->qualityName, 64);
  if (size2) vextext::CopyToBuffer(vextext::ToUtf16(size2->name), devMode->paperSizeName, 64);
  *size = needed;
  return VexResult::kOk;
}

int32_t DriverInstance::SetDevMode(const _devicemodeW& devMode) {
  if (!model_) return VexResult::kNotBound;
  if (devMode.magic != kVexDevModeMagic || devMode.size != sizeof(_devicemodeW)) return VexResult::kBadArgument;
  VEX_DATAINFW data{};
  auto mark = [&data](int item, int32_t value) {
    data.items[item].value = value;
    data.items[item].set = 1;
  };
  mark(VexItem::kPaperSource, devMode.paperSource);
  mark(VexItem::kPaperSize, devMode.paperSize);
  data.items[VexItem::kPaperSize].userWidth = devMode.paperWidth;
  data.items[VexItem::kPaperSize].userHeight = devMode.paperHeight;
  mark(VexItem::kInk, devMode.ink);
  mark(VexItem::kMedia, devMode.mediaType);
  mark(VexItem::kQuality, devMode.quality);
  mark(VexItem::kCopies, devMode.copies);
  return SetData(data);
}

int32_t DriverInstance::PresetIndexOf(int32_t presetId) const {
  if (!model_) return -1;
  for (std::size_t i = 0; i < model_->presets.size(); ++i)
    if (model_->presets[i].id == presetId) return static_cast<int32_t>(i);
  return -1;
}

int32_t DriverInstance::SelectPreset(int32_t presetId, int32_t* index) const {
  if (!model_) return VexResult::kNotBound;
  const int32_t i = PresetIndexOf(presetId);
  if (i < 0) return VexResult::kNoSuchItem;
  if (index) *index = i;
  return VexResult::kOk;
}

int32_t DriverInstance::GetPreset(int32_t index, VEX_PRESETDATAW& data) const {
  std::memset(&data, 0, sizeof(data));
  if (!model_) return VexResult::kNotBound;
  if (index < 0 || static_cast<std::size_t>(index) >= model_->presets.size()) return VexResult::kNoSuchItem;
  const PresetDef& preset = model_->presets[index];
  data.presetId = preset.id;
  data.index = index;
  vextext::CopyToBuffer(vextext::ToUtf16(preset.name), data.name, 64);
  for (const auto& [settingsItem, extItem] : kSettingsToExtension) {
    auto it = preset.items.find(extItem);
    if (it == preset.items.end()) continue;
    data.settings.items[settingsItem].value = it->second;
    data.settings.items[settingsItem].set = 1;
  }
  return VexResult::kOk;
}

int32_t DriverInstance::ApplyPreset(int32_t index) {
  VEX_PRESETDATAW data{};
  if (int32_t code = GetPreset(index, data)) return code;
  return SetData(data.settings);
}

}  // namespace refdriver
