/*
 * Hands out turns at the catalogue through one function-local mutex, either waiting for it or
 * trying it once.
 */
#include "engine/catalog/CatalogUse.h"

namespace {

std::mutex& CatalogMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

CatalogUse::CatalogUse(Mode mode)
    : lock_(mode == Mode::kWait ? std::unique_lock<std::mutex>(CatalogMutex())
                                : std::unique_lock<std::mutex>(CatalogMutex(), std::try_to_lock)) {}
