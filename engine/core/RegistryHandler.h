// A read-only registry key wrapper holding at most one open key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class RegistryStore;
}

namespace CVPI {

enum class RegistryRoot { kClassesRoot, kLocalMachine };

class RegistryHandler {
 public:
  explicit RegistryHandler(RegistryRoot root = RegistryRoot::kClassesRoot);
  ~RegistryHandler();
  RegistryHandler(const RegistryHandler&) = delete;
  RegistryHandler& operator=(const RegistryHandler&) = delete;

  // Opens subkey (backslash-separated) under the root for reading. When a key
  // is already open, true without opening anything.
  bool OpenKey(const std::string& subkey);
  // Closes the open key, if any.
  bool CloseKey();
  // The value must exist and be a string.
  bool QueryString(const std::string& valueName, std::string& out) const;
  // Name of the subkey with that index (alphabetical order); false when
  // there is none.
  bool EnumSubKey(uint32_t index, std::string& name) const;
  bool IsOpen() const;

 private:
  RegistryRoot root_;
  std::string key_;  // full key name of the open key
  std::unique_ptr<platform::RegistryStore> store_;
};

}  // namespace CVPI
