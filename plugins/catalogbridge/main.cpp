/*
 * theApp registers itself as current before main runs; main runs it and returns 1 when none exists
 * or anything throws.
 */
#include "plugins/catalogbridge/CatalogBridgeApp.h"

namespace {
// The one application object.
catalogbridge::CCatalogBridgeApp theApp;
}  // namespace

int main() {
  try {
    catalogbridge::BridgeApplication* app = catalogbridge::BridgeApplication::Current();
    return app != nullptr ? app->Run() : 1;
  } catch (...) {
    return 1;
  }
}
