/*
 * Wraps one key of a registry store that is loaded on demand. OpenKey puts a root prefix before
 * the subkey, loads the default store and keeps it only when that key exists. Queries then look up
 * key_ in that store. While a store is held, OpenKey returns true at once and keeps the key
 * already open; CloseKey drops both.
 */
#include "engine/core/RegistryHandler.h"

#include "platform/registry/RegistryStore.h"

namespace CVPI {

RegistryHandler::RegistryHandler(RegistryRoot root) : root_(root) {}

RegistryHandler::~RegistryHandler() = default;

bool RegistryHandler::OpenKey(const std::string& subkey) {
  if (store_) return true;
  std::string key = root_ == RegistryRoot::kLocalMachine ? "HKLM\\" : "HKCR\\";
  key += subkey;
  auto store = std::make_unique<platform::RegistryStore>(platform::RegistryStore::LoadDefault());
  // On a missing key nothing is kept, so IsOpen stays false.
  if (!store->HasKey(key)) return false;
  key_ = std::move(key);
  store_ = std::move(store);
  return true;
}

bool RegistryHandler::CloseKey() {
  store_.reset();
  key_.clear();
  return true;
}

bool RegistryHandler::QueryString(const std::string& valueName, std::string& out) const {
  if (!store_) return false;
  const auto value = store_->QueryString(key_, valueName);
  if (!value) return false;
  out = *value;
  return true;
}

bool RegistryHandler::EnumSubKey(uint32_t index, std::string& name) const {
  if (!store_) return false;
  // The subkey list is fetched again on each call, so walking n indexes fetches it n times.
  const auto names = store_->SubKeys(key_);
  if (index >= names.size()) return false;
  name = names[index];
  return true;
}

bool RegistryHandler::IsOpen() const { return static_cast<bool>(store_); }

}  // namespace CVPI
