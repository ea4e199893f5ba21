/*
 * Lookup helpers of PrinterModel: linear searches of its lists by id, map lookups for items and
 * failures, and the driver-name match.
 */
#include "drivers/reference/PrinterModel.h"

#include <algorithm>

#include "settingslink/VexTypes.h"

namespace refdriver {
namespace {

// Returns the first element with the id, so with duplicate ids the first one in the list wins.
// Returns null when no element matches.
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
  // A configured code of 0 still counts as a failure and is reported as
  // VexResult::kInjectedDefault. Only an absent entry means success.
  return it->second != 0 ? it->second : VexResult::kInjectedDefault;
}

}  // namespace refdriver
