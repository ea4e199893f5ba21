/*
 * Keeps the first constructed application object as the one Current returns, and runs it.
 */
#include "plugins/catalogbridge/BridgeApplication.h"

namespace catalogbridge {

BridgeApplication* BridgeApplication::current_ = nullptr;

BridgeApplication::BridgeApplication() {
  // Later objects never replace the first; only that first one clears the pointer.
  if (current_ == nullptr) current_ = this;
}

BridgeApplication::~BridgeApplication() {
  if (current_ == this) current_ = nullptr;
}

BridgeApplication* BridgeApplication::Current() { return current_; }

bool BridgeApplication::InitInstance() { return true; }

int BridgeApplication::RunLoop() { return 0; }

int BridgeApplication::Run() {
  if (!InitInstance()) return 0;
  return RunLoop();
}

}  // namespace catalogbridge
