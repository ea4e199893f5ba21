#include "drivers/reference/PrinterModel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "settingslink/VexTypes.h"

namespace refdriver {
namespace {

using nlohmann::json;

struct ModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& why) { throw ModelError(why); }

int32_t Int(const json& j, const char* key, int32_t fallback) {
  if (!j.contains(key)) return fallback;
  const json& v = j.at(key);
  if (!v.is_number_integer()) Fail(std::string("'") + key + "' must be an integer");
  return v.get<int32_t>();
}

int32_t RequiredInt(const json& j, const char* key) {
  if (!j.contains(key)) Fail(std::string("missing '") + key + "'");
  return Int(j, key, 0);
}

std::string Str(const json& j, const char* key, const std::string& fallback = {}) {
  if (!j.contains(key)) return fallback;
  if (!j.at(key).is_string()) Fail(std::string("'") + key + "' must be a string");
  return j.at(key).get<std::string>();
}

bool Bool(const json& j, const char* key, bool fallback) {
  if (!j.contains(key)) return fallback;
  if (!j.at(key).is_boolean()) Fail(std::string("'") + key + "' must be a boolean");
  return j.at(key).get<bool>();
}

std::vector<int32_t> IntList(const json& j, const char* key) {
  std::vector<int32_t> out;
  if (!j.contains(key)) return out;
  if (!j.at(key).is_array()) Fail(std::string("'") + key + "' must be an array");
  for (const json& v : j.at(key)) {
    if (!v.is_number_integer()) Fail(std::string("'") + key + "' must hold integers");
    out.push_back(v.get<int32_t>());
  }
  return out;
}

const json& Array(const json& j, const char* key) {
  if (!j.contains(key) || !j.at(key).is_array() || j.at(key).empty())
    Fail(std::string("'") + key + "' must be a non-empty array");
  return j.at(key);
}

int32_t KeyToInt(const std::string& key) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(key, &used);
  } catch (const std::exception&) {
    Fail("'" + key + "' is not a number");
  }
  if (used != key.size()) Fail("'" + key + "' is not a number");
  return value;
}

Margins ReadMargins(const json& j, const char* key, const Margins& fallback) {
  if (!j.contains(key)) return fallback;
  std::vector<int32_t> v = IntList(j, key);
  if (v.size() != 4) Fail(std::string("'") + key + "' needs four values");
  return Margins{v[0], v[1], v[2], v[3]};
}

void ReadValues(const json& j, ItemDef& def) {
  for (const json& v : j) {
    ItemValue iv;
    if (v.is_array()) {
      if (v.size() < 2 || !v[0].is_number_integer() || !v[1].is_string())
        Fail("item value must be [value, name]");
      iv.value = v[0].get<int32_t>();
      iv.name = v[1].get<std::string>();
    } else if (v.is_object()) {
      iv.value = RequiredInt(v, "value");
      iv.name = Str(v, "name");
      iv.enabled = Bool(v, "enabled", true);
      std::vector<int32_t> data = IntList(v, "data");
      if (data.size() > 4) Fail("item value data has at most four numbers");
      std::copy(data.begin(), data.end(), iv.data);
    } else {
      Fail("item value must be an array or an object");
    }
    def.values.push_back(iv);
  }
}

template <typename T>
void CheckUnique(const std::vector<T>& list, const char* what) {
  std::set<int32_t> seen;
  for (const T& e : list)
    if (!seen.insert(e.id).second) Fail(std::string("duplicate ") + what + " " + std::to_string(e.id));
}

PrinterModel Parse(const json& root) {
  if (!root.is_object()) Fail("the description must be an object");
  PrinterModel m;
  m.displayName = Str(root, "displayName");
  if (m.displayName.empty()) Fail("missing 'displayName'");
  if (!root.contains("drivers") || !root.at("drivers").is_array() || root.at("drivers").empty())
    Fail("'drivers' must be a non-empty array");
  for (const json& d : root.at("drivers")) {
    if (!d.is_string()) Fail("'drivers' must hold strings");
    m.driverNames.push_back(d.get<std::string>());
  }
  m.printerClass = Int(root, "printerClass", 3);
  m.printerType = Int(root, "printerType", 1);
  m.lowerTrayFlag = Int(root, "lowerTrayFlag", 0);
  m.version = Int(root, "version", 0);
  m.supported = Int(root, "supported", 1);
  m.flags = Int(root, "flags", 0);
  m.inkSet = Int(root, "inkSet", 0);
  m.extensionTable = Bool(root, "extensionTable", true);
  m.dataFile = Str(root, "dataFile");
  if (root.contains("resolution")) {
    std::vector<int32_t> r = IntList(root, "resolution");
    if (r.size() != 2 || r[0] <= 0 || r[1] <= 0) Fail("'resolution' needs two positive values");
    m.resolutionX = r[0];
    m.resolutionY = r[1];
  }
  if (root.contains("extensionStrings")) {
    for (const auto& [key, value] : root.at("extensionStrings").items()) {
      if (!value.is_string()) Fail("extension strings must be strings");
      m.extensionStrings[key] = value.get<std::string>();
    }
  }
  for (int32_t index : IntList(root, "capabilities")) {
    if (index < 0 || index >= 30) Fail("capability index out of range");
    if (m.capabilities.size() <= static_cast<std::size_t>(index)) m.capabilities.resize(index + 1);
    m.capabilities[index] = true;
  }

  for (const json& s : Array(root, "sources")) {
    SourceDef src;
    src.id = RequiredInt(s, "id");
    src.name = Str(s, "name");
    src.attributes = Int(s, "attributes", 0);
    src.borderlessVariant = Int(s, "borderlessVariant", 0);
    src.expansion = Bool(s, "expansion", false);
    src.rollMode = Int(s, "rollMode", 1);
    src.enabled = Bool(s, "enabled", true);
    src.sizes = IntList(s, "sizes");
    src.media = IntList(s, "media");
    if (src.sizes.empty()) Fail("source " + std::to_string(src.id) + " offers no size");
    if (s.contains("userSize")) {
      const json& u = s.at("userSize");
      src.userSize = UserSizeRange{RequiredInt(u, "minWidth"), RequiredInt(u, "minHeight"),
                                   RequiredInt(u, "maxWidth"), RequiredInt(u, "maxHeight")};
      if (src.userSize.minWidth <= 0 || src.userSize.minHeight <= 0 ||
          src.userSize.maxWidth < src.userSize.minWidth || src.userSize.maxHeight < src.userSize.minHeight)
        Fail("source " + std::to_string(src.id) + " has an empty user size range");
    }
    src.margins = ReadMargins(s, "margins", Margins{});
    src.expandedMargins = ReadMargins(s, "expandedMargins", src.margins);
    m.sources.push_back(src);
  }
  for (const json& s : Array(root, "sizes")) {
    SizeDef size;
    size.id = RequiredInt(s, "id");
    size.name = Str(s, "name");
    size.width = Int(s, "width", 0);
    size.height = Int(s, "height", 0);
    size.inks = IntList(s, "inks");
    if (size.id != kVexUserDefinedSize && (size.width <= 0 || size.height <= 0))
      Fail("size " + std::to_string(size.id) + " needs a width and a height");
    m.sizes.push_back(size);
  }
  for (const json& s : Array(root, "inks")) {
    InkDef ink;
    ink.id = RequiredInt(s, "id");
    ink.name = Str(s, "name");
    ink.media = IntList(s, "media");
    if (ink.media.empty()) Fail("ink " + std::to_string(ink.id) + " offers no media");
    m.inks.push_back(ink);
  }
  for (const json& s : Array(root, "qualities")) {
    QualityDef q;
    q.id = RequiredInt(s, "id");
    q.name = Str(s, "name");
    if (s.contains("resolution")) {
      std::vector<int32_t> r = IntList(s, "resolution");
      if (r.size() != 2 || r[0] <= 0 || r[1] <= 0) Fail("quality resolution needs two positive values");
      q.resolutionX = r[0];
      q.resolutionY = r[1];
    }
    m.qualities.push_back(q);
  }
  for (const json& s : Array(root, "media")) {
    MediaDef media;
    media.id = RequiredInt(s, "id");
    media.name = Str(s, "name");
    media.secondName = Str(s, "secondName");
    media.profile = Str(s, "profile");
    media.variants = IntList(s, "variants");
    media.expansion = Bool(s, "expansion", true);
    if (s.contains("userDefined")) media.userDefined = Bool(s, "userDefined", false);
    if (!s.contains("qualities")) Fail("media " + std::to_string(media.id) + " has no qualities");
    const json& q = s.at("qualities");
    if (q.is_array()) {
      media.qualities[0] = IntList(s, "qualities");
    } else if (q.is_object()) {
      for (const auto& [key, value] : q.items()) {
        json wrap = {{"q", value}};
        media.qualities[KeyToInt(key)] = IntList(wrap, "q");
      }
    } else {
      Fail("media qualities must be an array or an object");
    }
    if (s.contains("options")) {
      for (const auto& [key, value] : s.at("options").items()) {
        json wrap = {{"o", value}};
        media.options[KeyToInt(key)] = IntList(wrap, "o");
      }
    }
    m.media.push_back(media);
  }
  if (root.contains("items")) {
    for (const auto& [key, value] : root.at("items").items()) {
      ItemDef def;
      def.item = KeyToInt(key);
      if (!value.is_object()) Fail("item " + key + " must be an object");
      if (value.contains("values")) {
        if (!value.at("values").is_array()) Fail("item " + key + " values must be an array");
        ReadValues(value.at("values"), def);
      }
      def.defaultValue = Int(value, "default", def.values.empty() ? 0 : def.values.front().value);
      if (value.contains("range")) {
        std::vector<int32_t> r = IntList(value, "range");
        if (r.size() != 2 || r[0] > r[1]) Fail("item " + key + " range needs [minimum, maximum]");
        def.hasRange = true;
        def.minimum = r[0];
        def.maximum = r[1];
      }
      def.requiresInk = Int(value, "requiresInk", 0);
      m.items[def.item] = def;
    }
  }
  if (root.contains("printingOverrides")) {
    for (const json& o : root.at("printingOverrides")) {
      PrintingOverride po;
      po.size = RequiredInt(o, "size");
      po.source = RequiredInt(o, "source");
      for (const auto& [key, value] : o.items()) {
        if (key == "size" || key == "source") continue;
        if (!value.is_number_integer()) Fail("printing override values must be integers");
        po.fields[key] = value.get<int32_t>();
      }
      m.printingOverrides.push_back(po);
    }
  }
  if (root.contains("presets")) {
    for (const json& p : root.at("presets")) {
      PresetDef preset;
      preset.id = RequiredInt(p, "id");
      preset.name = Str(p, "name");
      if (p.contains("items"))
        for (const auto& [key, value] : p.at("items").items()) {
          if (!value.is_number_integer()) Fail("preset items must be integers");
          preset.items[KeyToInt(key)] = value.get<int32_t>();
        }
      m.presets.push_back(preset);
    }
  }
  if (root.contains("fail")) {
    for (const auto& [key, value] : root.at("fail").items()) {
      if (!value.is_number_integer()) Fail("failure codes must be integers");
      m.failures[key] = value.get<int32_t>();
    }
  }
  if (!root.contains("defaults")) Fail("missing 'defaults'");
  const json& d = root.at("defaults");
  m.defaults.source = RequiredInt(d, "source");
  m.defaults.size = RequiredInt(d, "size");
  m.defaults.ink = RequiredInt(d, "ink");
  m.defaults.media = RequiredInt(d, "media");
  m.defaults.quality = RequiredInt(d, "quality");
  m.defaults.copies = Int(d, "copies", 1);

  // Cross references.
  CheckUnique(m.sources, "source");
  CheckUnique(m.sizes, "size");
  CheckUnique(m.inks, "ink");
  CheckUnique(m.media, "media");
  CheckUnique(m.qualities, "quality");
  for (SourceDef& src : m.sources) {
    for (int32_t id : src.sizes)
      if (!m.FindSize(id)) Fail("source " + std::to_string(src.id) + " names unknown size " + std::to_string(id));
    for (int32_t id : src.media)
      if (!m.FindMedia(id)) Fail("source " + std::to_string(src.id) + " names unknown media " + std::to_string(id));
    const bool offersUser = std::find(src.sizes.begin(), src.sizes.end(), kVexUserDefinedSize) != src.sizes.end();
    if (offersUser && src.userSize.maxWidth == 0)
      Fail("source " + std::to_string(src.id) + " offers size 256 without 'userSize'");
  }
  for (SourceDef& src : m.sources) {
    if (src.borderlessVariant == 0) continue;
    SourceDef* variant = nullptr;
    for (SourceDef& other : m.sources)
      if (other.id == src.borderlessVariant) variant = &other;
    if (!variant || variant == &src || variant->borderlessVariant != 0)
      Fail("source " + std::to_string(src.id) + " has an invalid borderless variant");
    if (variant->plainSource != 0) Fail("borderless variant shared by two sources");
    variant->plainSource = src.id;
  }
  for (const SizeDef& size : m.sizes)
    for (int32_t id : size.inks)
      if (!m.FindInk(id)) Fail("size " + std::to_string(size.id) + " names unknown ink " + std::to_string(id));
  for (const InkDef& ink : m.inks)
    for (int32_t id : ink.media)
      if (!m.FindMedia(id)) Fail("ink " + std::to_string(ink.id) + " names unknown media " + std::to_string(id));
  for (const MediaDef& media : m.media) {
    if (media.qualities.empty()) Fail("media " + std::to_string(media.id) + " has no qualities");
    for (const auto& [ink, list] : media.qualities) {
      if (ink != 0 && !m.FindInk(ink)) Fail("media " + std::to_string(media.id) + " names unknown ink");
      for (int32_t id : list)
        if (!m.FindQuality(id)) Fail("media " + std::to_string(media.id) + " names unknown quality " + std::to_string(id));
    }
    for (const auto& [item, values] : media.options) {
      const ItemDef* def = m.FindItem(item);
      if (!def) Fail("media " + std::to_string(media.id) + " names unknown item " + std::to_string(item));
      for (int32_t v : values) {
        bool known = false;
        for (const ItemValue& iv : def->values) known = known || iv.value == v;
        if (!known) Fail("media " + std::to_string(media.id) + " names an unknown value of item " + std::to_string(item));
      }
    }
  }
  if (!m.FindSource(m.defaults.source) || !m.FindSize(m.defaults.size) || !m.FindInk(m.defaults.ink) ||
      !m.FindMedia(m.defaults.media) || !m.FindQuality(m.defaults.quality))
    Fail("'defaults' names an unknown value");
  if (m.defaults.copies < 1) Fail("default copies must be positive");
  return m;
}

template <typename T>
const T* FindById(const std::vector<T>& list, int32_t id) {
  for (const T& e : list)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

const SourceDef* PrinterModel::FindSource(int32_t id) const { return FindById(sources, id); }
const SizeDef* PrinterModel::FindSize(int32_t id) const { return FindById(sizes, id); }
const InkDef* PrinterModel::FindInk(int32_t id) const { return FindById(inks, id); }
const MediaDef* PrinterModel::FindMedia(int32_t id) const { return FindById(media, id); }
const QualityDef* PrinterModel::FindQuality(int32_t id) const { return FindById(qualities, id); }

const ItemDef* PrinterModel::FindItem(int32_t item) const {
  auto it = items.find(item);
  return it == items.end() ? nullptr : &it->second;
}

bool PrinterModel::HandlesDriver(const std::string& driverName) const {
  return std::find(driverNames.begin(), driverNames.end(), driverName) != driverNames.end();
}

int32_t PrinterModel::Failure(const std::string& call) const {
  auto it = failures.find(call);
  if (it == failures.end()) return 0;
  return it->second != 0 ? it->second : VexResult::kInjectedDefault;
}

std::optional<PrinterModel> LoadPrinterModel(const std::string& path, int32_t& code, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    code = VexResult::kModelUnreadable;
    why = "cannot open " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  json root = json::parse(text.str(), nullptr, false);
  if (root.is_discarded()) {
    code = VexResult::kModelUnreadable;
    why = "not valid JSON: " + path;
    return std::nullopt;
  }
  try {
    PrinterModel model = Parse(root);
    model.file = path;
    return model;
  } catch (const std::exception& e) {
    code = VexResult::kModelInconsistent;
    why = e.what();
    return std::nullopt;
  }
}

std::optional<PrinterModel> FindPrinterModel(const std::string& folder, const std::string& driverName,
                                             int32_t& code) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  bool someUnreadable = false;
  for (const std::string& file : files) {
    // Match on the driver names first so that an unrelated broken file does
    // not stop other printers from binding.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    json root = in ? json::parse(text.str(), nullptr, false) : json();
    if (!in || root.is_discarded() || !root.is_object()) {
      someUnreadable = true;
      continue;
    }
    bool names = false;
    if (root.contains("drivers") && root.at("drivers").is_array())
      for (const json& d : root.at("drivers")) names = names || (d.is_string() && d.get<std::string>() == driverName);
    if (!names) continue;
    std::string why;
    std::optional<PrinterModel> model = LoadPrinterModel(file, code, why);
    return model;
  }
  code = someUnreadable ? VexResult::kModelUnreadable : VexResult::kUnsupportedPrinter;
  return std::nullopt;
}

}  // namespace refdriver
