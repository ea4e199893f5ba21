// A read-only registry key store kept in one JSON file:
//   { "HKLM\\SOFTWARE\\Corvane Software\\Quillot": { "AppPath": "/opt/..." }, ... }
// Each member of the root object is a full key name (root, then subkeys
// separated by backslashes); its value holds the key's named values. Key and
// value names compare case-insensitively. Parent keys exist implicitly.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class RegistryStore {
 public:
  // The file named by $QUILLOT_REGISTRY, else $XDG_CONFIG_HOME/quillot/registry.json,
  // else ~/.config/quillot/registry.json.
  static std::string DefaultPath();
  // Reads the store from DefaultPath().
  static RegistryStore LoadDefault();
  // A missing, unreadable or invalid file gives an empty store.
  static RegistryStore LoadFile(const std::string& path);
  static RegistryStore FromText(const std::string& text);

  // Key names accept the roots HKLM / HKEY_LOCAL_MACHINE and HKCR /
  // HKEY_CLASSES_ROOT.
  bool HasKey(const std::string& key) const;
  // The string value of a key; none when the key or value is missing or the
  // value is not a string.
  std::optional<std::string> QueryString(const std::string& key,
                                         const std::string& valueName) const;
  // Names of the direct subkeys, in case-insensitive alphabetical order.
  std::vector<std::string> SubKeys(const std::string& key) const;

  // Canonical form of a key name: root abbreviated, separators collapsed,
  // no trailing separator, upper case. Empty for an invalid name.
  static std::string NormalizeKey(const std::string& key);

 private:
  struct Key {
    std::string displayName;                     // as written in the file
    std::map<std::string, std::string> strings;  // upper-case value name -> value
    std::map<std::string, bool> otherValues;     // value names of non-string values
  };
  std::map<std::string, Key> keys_;  // normalised name -> key
};

}  // namespace platform
