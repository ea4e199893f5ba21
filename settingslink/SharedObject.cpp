/*
 * Wraps the system dynamic loader. Open replaces any earlier handle, Symbol looks names up in the
 * current handle, and Close or the destructor releases it. Every refusal by the loader sends
 * dlerror's text to the library log.
 */
#include "settingslink/SharedObject.h"

#include <dlfcn.h>

#include <cerrno>

#include "platform/message/LibraryLog.h"

namespace settingslink {
namespace {

// The loader's message for the last failed call, to the library log.
void LogLoaderError() {
  const char* text = ::dlerror();
  if (text != nullptr) platform::LogLibraryMessage("dl", text);
}

}  // namespace

SharedObject::~SharedObject() { Close(); }

bool SharedObject::Open(const std::string& path, bool* outOfMemory) {
  Close();
  if (outOfMemory) *outOfMemory = false;
  errno = 0;
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_) return true;
  // Read before logging, because the log call may change errno; ENOMEM here becomes the
  // out-of-memory flag for the caller.
  const int error = errno;
  LogLoaderError();
  if (outOfMemory) *outOfMemory = error == ENOMEM;
  return false;
}

void SharedObject::Close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* SharedObject::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) LogLoaderError();
  return address;
}

}  // namespace settingslink
