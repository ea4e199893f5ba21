// Turns at the catalogue's process-wide state: the loaded printer list and
// media cache, the resolution state in the making and the catalogue's driver
// accessor, which CreatePrintSettingList replaces and rebuilds on the job
// thread. One user at a time holds a CatalogUse.
//
// A job waits for its turn. A synchronous command does not wait: it would
// stall the request loop, and with it the polls that cancel the job; it asks
// with kTry and, when a job holds the catalogue, answers busy (ResultBusy,
// 4096) instead of reading state that is half rebuilt.
#pragma once

#include <mutex>

class CatalogUse {
 public:
  enum class Mode { kWait, kTry };
  explicit CatalogUse(Mode mode);
  CatalogUse(const CatalogUse&) = delete;
  CatalogUse& operator=(const CatalogUse&) = delete;

  // Whether this object holds the catalogue (always for kWait).
  bool Held() const { return lock_.owns_lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};
