/*
 * Loads a JSON document of key names and their values into a map keyed by normalised name, then
 * answers key, value and subkey queries from it. Normalising is applied both when loading and to
 * every queried name, so lookups ignore case and extra separators. Normalising upper-cases ASCII,
 * shortens long roots and drops empty parts. Only listed keys are stored. Parents are found by
 * prefix search over the sorted map, and subkey names take their spelling from the stored
 * displayName.
 */
#include "platform/registry/RegistryStore.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/files/FileSystem.h"

namespace platform {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change; other bytes, including UTF-8 sequences, pass through, so
    // non-ASCII names still compare case-sensitively.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Splits a key name into its parts, dropping empty parts.
std::vector<std::string> KeyParts(const std::string& key) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : key) {
    if (c == '\\') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

}  // namespace

std::string RegistryStore::DefaultPath() {
  const char* explicitPath = std::getenv("QUILLOT_REGISTRY");
  if (explicitPath != nullptr && *explicitPath != '\0') return explicitPath;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return std::string(config) + "/quillot/registry.json";
  const std::string home = HomeFolder();
  // With no home folder there is no path, and LoadFile then gives an empty store.
  if (home.empty()) return {};
  return home + "/.config/quillot/registry.json";
}

RegistryStore RegistryStore::LoadDefault() { return LoadFile(DefaultPath()); }

RegistryStore RegistryStore::LoadFile(const std::string& path) {
  if (path.empty() || !IsRegularFile(path)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return FromText(text.str());
}

RegistryStore RegistryStore::FromText(const std::string& text) {
  RegistryStore store;
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the object test
  // and leaves the store empty.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return store;
  for (const auto& [name, values] : doc.items()) {
    const std::string normalized = NormalizeKey(name);
    if (normalized.empty() || !values.is_object()) continue;
    // Names that normalise alike, such as hklm\a and HKLM\A, share one entry; its displayName
    // keeps the first spelling met in the object's iteration order.
    Key& key = store.keys_[normalized];
    if (key.displayName.empty()) key.displayName = name;
    for (const auto& [valueName, value] : values.items()) {
      const std::string upperName = Upper(valueName);
      // A value name repeated in another case overwrites the earlier one and moves between the
      // string and non-string maps, so it is never in both.
      if (value.is_string()) {
        key.strings[upperName] = value.get<std::string>();
        key.otherValues.erase(upperName);
      } else {
        key.strings.erase(upperName);
        key.otherValues[upperName] = true;
      }
    }
  }
  return store;
}

std::string RegistryStore::NormalizeKey(const std::string& key) {
  std::vector<std::string> parts = KeyParts(key);
  if (parts.empty()) return {};
  std::string root = Upper(parts[0]);
  if (root == "HKEY_LOCAL_MACHINE") root = "HKLM";
  if (root == "HKEY_CLASSES_ROOT") root = "HKCR";
  if (root != "HKLM" && root != "HKCR") return {};
  std::string out = root;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    out.push_back('\\');
    out += Upper(parts[i]);
  }
  return out;
}

bool RegistryStore::HasKey(const std::string& key) const {
  const std::string normalized = NormalizeKey(key);
  if (normalized.empty()) return false;
  if (keys_.count(normalized) != 0) return true;
  // The trailing separator keeps HKLM\AB from counting as a child of HKLM\A. All names with the
  // prefix sort together from lower_bound, so only the first needs checking.
  const std::string prefix = normalized + "\\";
  auto it = keys_.lower_bound(prefix);
  return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::string> RegistryStore::QueryString(const std::string& key,
                                                      const std::string& valueName) const {
  const auto it = keys_.find(NormalizeKey(key));
  if (it == keys_.end()) return std::nullopt;
  const auto value = it->second.strings.find(Upper(valueName));
  if (value == it->second.strings.end()) return std::nullopt;
  return value->second;
}

std::vector<std::string> RegistryStore::SubKeys(const std::string& key) const {
  std::vector<std::string> names;
  const std::string normalized = NormalizeKey(key);
  if (normalized.empty()) return names;
  const std::string prefix = normalized + "\\";
  // The child's index in KeyParts of a stored name: for HKLM\SOFTWARE the prefix has 2 separators,
  // so the child is part 2.
  const std::size_t depth = std::count(prefix.begin(), prefix.end(), '\\');
  std::map<std::string, std::string> children;  // upper-case name -> spelling
  for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::string childUpper =
        it->first.substr(prefix.size(), it->first.find('\\', prefix.size()) - prefix.size());
    // Deeper keys under the same child give the same name again; the first one met sets the
    // spelling.
    if (children.count(childUpper) != 0) continue;
    // Take the child's spelling from the file.
    const std::vector<std::string> parts = KeyParts(it->second.displayName);
    children[childUpper] = parts.size() > depth ? parts[depth] : childUpper;
  }
  for (auto& [upper, spelling] : children) names.push_back(std::move(spelling));
  return names;
}

}  // namespace platform
