/*
 * Reads each section of a parsed JSON printer model description into a PrinterModel. Absent
 * optional fields get fallbacks, and bad types, missing required fields or values out of range
 * stop the read through Fail. Each reader appends to its own vector or map in the model. The
 * items, overrides, presets and failures sections may be missing entirely, while a missing
 * 'defaults' section is an error. Whether ids named in one section exist in another is left to
 * CheckModelReferences.
 */
#include "drivers/reference/ModelSections.h"

#include <algorithm>

#include "drivers/reference/ModelFields.h"
#include "settingslink/VexTypes.h"

namespace refdriver {

using nlohmann::json;

namespace {

// ReadIdentity accepts capability indices 0 to 29 only.
constexpr int32_t kCapabilityCount = 30;  // elements of the range record's capability list

UserSizeRange ReadUserSize(const json& u, int32_t source) {
  UserSizeRange range{RequiredInt(u, "minWidth"), RequiredInt(u, "minHeight"),
                      RequiredInt(u, "maxWidth"), RequiredInt(u, "maxHeight")};
  // Equal minimum and maximum are allowed, so min 2100 and max 2100 admits a single width. A zero
  // or negative minimum, or a maximum below its minimum, is rejected.
  if (range.minWidth <= 0 || range.minHeight <= 0 || range.maxWidth < range.minWidth ||
      range.maxHeight < range.minHeight)
    Fail("source " + std::to_string(source) + " has an empty user size range");
  return range;
}

// [value, name] or {"value", "name", "enabled", "data"}.
ItemValue ReadItemValue(const json& v) {
  ItemValue iv;
  // The array form sets only value and name, so enabled stays true and data stays all zeros.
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
    // Up to four numbers are copied and the rest stay zero, so [5, 7] gives {5, 7, 0, 0}.
    if (data.size() > 4) Fail("item value data has at most four numbers");
    std::copy(data.begin(), data.end(), iv.data);
  } else {
    Fail("item value must be an array or an object");
  }
  return iv;
}

// An object whose keys are numbers and whose values are integer lists;
// `what` names the field in errors.
std::map<int32_t, std::vector<int32_t>> ReadNumberedLists(const json& object, const char* what) {
  std::map<int32_t, std::vector<int32_t>> out;
  for (const auto& [key, value] : object.items()) {
    // Wraps the value under the key `what` so IntList can read it like any other field, and its
    // errors then name that field.
    const json wrap = {{what, value}};
    // If two keys convert to the same number, the later list replaces the earlier one.
    out[KeyToInt(key)] = IntList(wrap, what);
  }
  return out;
}

}  // namespace

void ReadIdentity(const json& root, PrinterModel& m) {
  m.displayName = Str(root, "displayName");
  // An empty name is rejected in the same way as a missing one.
  if (m.displayName.empty()) Fail("missing 'displayName'");
  // At least one driver name is required, because HandlesDriver matches queues against this list.
  if (!root.contains("drivers") || !root.at("drivers").is_array() || root.at("drivers").empty())
    Fail("'drivers' must be a non-empty array");
  for (const json& d : root.at("drivers")) {
    if (!d.is_string()) Fail("'drivers' must hold strings");
    m.driverNames.push_back(d.get<std::string>());
  }
  // Each fallback equals the PrinterModel initialiser, so an absent field leaves the struct's
  // value unchanged.
  m.printerClass = Int(root, "printerClass", 3);
  m.printerType = Int(root, "printerType", 1);
  m.lowerTrayFlag = Int(root, "lowerTrayFlag", 0);
  m.version = Int(root, "version", 0);
  m.supported = Int(root, "supported", 1);
  m.flags = Int(root, "flags", 0);
  m.inkSet = Int(root, "inkSet", 0);
  m.extensionTable = Bool(root, "extensionTable", true);
  m.dataFile = Str(root, "dataFile");
  // Without this key the model keeps the 720 x 720 resolution set in the struct.
  if (root.contains("resolution"))
    ReadResolution(root, "resolution", "'resolution'", m.resolutionX, m.resolutionY);
  if (root.contains("extensionStrings")) {
    for (const auto& [key, value] : root.at("extensionStrings").items()) {
      if (!value.is_string()) Fail("extension strings must be strings");
      m.extensionStrings[key] = value.get<std::string>();
    }
  }
  for (int32_t index : IntList(root, "capabilities")) {
    if (index < 0 || index >= kCapabilityCount) Fail("capability index out of range");
    // The vector only grows to the highest index given plus one, so [2, 7] gives eight flags with
    // 2 and 7 set. Readers must treat indices past the end as unset.
    if (m.capabilities.size() <= static_cast<std::size_t>(index)) m.capabilities.resize(index + 1);
    m.capabilities[index] = true;
  }
}

void ReadSources(const json& root, PrinterModel& m) {
  for (const json& s : Array(root, "sources")) {
    SourceDef src;
    src.id = RequiredInt(s, "id");
    src.name = Str(s, "name");
    src.attributes = Int(s, "attributes", 0);
    // Zero means the source has no borderless variant. plainSource is not read here and stays 0
    // until the reference check records it.
    src.borderlessVariant = Int(s, "borderlessVariant", 0);
    src.expansion = Bool(s, "expansion", false);
    src.rollMode = Int(s, "rollMode", 1);
    src.enabled = Bool(s, "enabled", true);
    src.sizes = IntList(s, "sizes");
    src.media = IntList(s, "media");
    // A source must list sizes, but an empty media list is allowed and means every media of the
    // ink.
    if (src.sizes.empty()) Fail("source " + std::to_string(src.id) + " offers no size");
    if (s.contains("userSize")) src.userSize = ReadUserSize(s.at("userSize"), src.id);
    // Margins are read first because they are the fallback for expandedMargins. With neither
    // given, all four sides are 30, and turning expansion on then changes nothing.
    src.margins = ReadMargins(s, "margins", Margins{});
    src.expandedMargins = ReadMargins(s, "expandedMargins", src.margins);
    m.sources.push_back(src);
  }
}

void ReadSizes(const json& root, PrinterModel& m) {
  for (const json& s : Array(root, "sizes")) {
    SizeDef size;
    size.id = RequiredInt(s, "id");
    size.name = Str(s, "name");
    size.width = Int(s, "width", 0);
    size.height = Int(s, "height", 0);
    size.inks = IntList(s, "inks");
    // Only the user-defined size may omit its dimensions, since its size comes from the source's
    // user size range.
    if (size.id != kVexUserDefinedSize && (size.width <= 0 || size.height <= 0))
      Fail("size " + std::to_string(size.id) + " needs a width and a height");
    m.sizes.push_back(size);
  }
}

void ReadInks(const json& root, PrinterModel& m) {
  for (const json& s : Array(root, "inks")) {
    InkDef ink;
    ink.id = RequiredInt(s, "id");
    ink.name = Str(s, "name");
    ink.media = IntList(s, "media");
    // An ink with no media could never be printed, so it is rejected.
    if (ink.media.empty()) Fail("ink " + std::to_string(ink.id) + " offers no media");
    m.inks.push_back(ink);
  }
}

void ReadQualities(const json& root, PrinterModel& m) {
  for (const json& s : Array(root, "qualities")) {
    QualityDef q;
    q.id = RequiredInt(s, "id");
    q.name = Str(s, "name");
    // Without a resolution the quality keeps 0, which means the model's resolution.
    if (s.contains("resolution"))
      ReadResolution(s, "resolution", "quality resolution", q.resolutionX, q.resolutionY);
    m.qualities.push_back(q);
  }
}

void ReadMedia(const json& root, PrinterModel& m) {
  for (const json& s : Array(root, "media")) {
    MediaDef media;
    media.id = RequiredInt(s, "id");
    media.name = Str(s, "name");
    media.secondName = Str(s, "secondName");
    media.profile = Str(s, "profile");
    media.variants = IntList(s, "variants");
    media.expansion = Bool(s, "expansion", true);
    // The optional stays empty when the key is absent, which is different from false.
    if (s.contains("userDefined")) media.userDefined = Bool(s, "userDefined", false);
    // Every media must say which qualities it offers.
    if (!s.contains("qualities")) Fail("media " + std::to_string(media.id) + " has no qualities");
    // A list for every ink, or lists per ink number.
    const json& q = s.at("qualities");
    if (q.is_array()) {
      // A plain array is stored under ink 0, which stands for any ink.
      media.qualities[0] = IntList(s, "qualities");
    } else if (q.is_object()) {
      // The object form keys each list by ink number, for example {"1": [...], "2": [...]}.
      media.qualities = ReadNumberedLists(q, "qualities");
    } else {
      Fail("media qualities must be an array or an object");
    }
    if (s.contains("options")) media.options = ReadNumberedLists(s.at("options"), "options");
    m.media.push_back(media);
  }
}

void ReadItems(const json& root, PrinterModel& m) {
  // The items section is optional.
  if (!root.contains("items")) return;
  for (const auto& [key, value] : root.at("items").items()) {
    ItemDef def;
    def.item = KeyToInt(key);
    if (!value.is_object()) Fail("item " + key + " must be an object");
    if (value.contains("values")) {
      if (!value.at("values").is_array()) Fail("item " + key + " values must be an array");
      for (const json& v : value.at("values")) def.values.push_back(ReadItemValue(v));
    }
    // The default falls back to the first listed value, so [[3, "a"], [5, "b"]] gives 3. With no
    // values it falls back to 0.
    def.defaultValue = Int(value, "default", def.values.empty() ? 0 : def.values.front().value);
    if (value.contains("range")) {
      std::vector<int32_t> r = IntList(value, "range");
      // The range must be exactly [minimum, maximum] with minimum not above maximum; [4, 4] is
      // accepted.
      if (r.size() != 2 || r[0] > r[1]) Fail("item " + key + " range needs [minimum, maximum]");
      def.hasRange = true;
      def.minimum = r[0];
      def.maximum = r[1];
    }
    def.requiresInk = Int(value, "requiresInk", 0);
    // Items are keyed by number, so a later key that converts to the same number replaces the
    // earlier definition.
    m.items[def.item] = def;
  }
}

void ReadPrintingOverrides(const json& root, PrinterModel& m) {
  if (!root.contains("printingOverrides")) return;
  for (const json& o : root.at("printingOverrides")) {
    PrintingOverride po;
    po.size = RequiredInt(o, "size");
    po.source = RequiredInt(o, "source");
    for (const auto& [key, value] : o.items()) {
      // Size and source identify the override; every other key becomes a named integer field.
      if (key == "size" || key == "source") continue;
      if (!value.is_number_integer()) Fail("printing override values must be integers");
      po.fields[key] = value.get<int32_t>();
    }
    m.printingOverrides.push_back(po);
  }
}

void ReadPresets(const json& root, PrinterModel& m) {
  if (!root.contains("presets")) return;
  for (const json& p : root.at("presets")) {
    PresetDef preset;
    preset.id = RequiredInt(p, "id");
    preset.name = Str(p, "name");
    if (p.contains("items")) {
      for (const auto& [key, value] : p.at("items").items()) {
        if (!value.is_number_integer()) Fail("preset items must be integers");
        preset.items[KeyToInt(key)] = value.get<int32_t>();
      }
    }
    m.presets.push_back(preset);
  }
}

void ReadFailures(const json& root, PrinterModel& m) {
  if (!root.contains("fail")) return;
  for (const auto& [key, value] : root.at("fail").items()) {
    if (!value.is_number_integer()) Fail("failure codes must be integers");
    // A code of 0 is stored as is; PrinterModel::Failure turns it into the injected default code.
    m.failures[key] = value.get<int32_t>();
  }
}

void ReadDefaults(const json& root, PrinterModel& m) {
  // Unlike the other optional sections, defaults are mandatory. Whether the ids named here exist
  // is checked later.
  if (!root.contains("defaults")) Fail("missing 'defaults'");
  const json& d = root.at("defaults");
  m.defaults.source = RequiredInt(d, "source");
  m.defaults.size = RequiredInt(d, "size");
  m.defaults.ink = RequiredInt(d, "ink");
  m.defaults.media = RequiredInt(d, "media");
  m.defaults.quality = RequiredInt(d, "quality");
  // Copies may be omitted and then default to 1.
  m.defaults.copies = Int(d, "copies", 1);
}

}  // namespace refdriver
