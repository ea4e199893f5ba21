#include "platform/codec/CodecModule.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/message/LibraryLog.h"

#ifndef QUILLOT_CODEC_MODULE_PATH
#error "QUILLOT_CODEC_MODULE_PATH names the codec module built with this library"
#endif

namespace platform {
namespace {

void LogRefusal(const std::string& what) {
  LogLibraryMessage("codec", std::string("cannot load the codec module ") +
                                 QUILLOT_CODEC_MODULE_PATH + ": " + what);
}

std::string LoaderMessage() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

const QuillotCodecTable* LoadModule() {
  // The handle is never closed: the codec library starts threads and
  // registers types that must outlive every image, so the module stays
  // mapped until the process ends.
  void* handle = ::dlopen(QUILLOT_CODEC_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    LogRefusal(LoaderMessage());
    return nullptr;
  }
  ::dlerror();
  auto entry = reinterpret_cast<QuillotCodecEntryFn>(::dlsym(handle, QUILLOT_CODEC_MODULE_ENTRY));
  if (entry == nullptr) {
    LogRefusal(LoaderMessage());
    ::dlclose(handle);
    return nullptr;
  }
  const QuillotCodecTable* table = entry();
  if (table == nullptr || table->version != QUILLOT_CODEC_MODULE_VERSION) {
    LogRefusal("the module was built for another version of the engine");
    ::dlclose(handle);
    return nullptr;
  }
  if (table->init() == 0) {
    LogLibraryMessage("codec", "the codec library cannot be initialised");
    return nullptr;
  }
  return table;
}

}  // namespace

const QuillotCodecTable* CodecModule() {
  static std::once_flag once;
  static const QuillotCodecTable* table = nullptr;
  std::call_once(once, [] { table = LoadModule(); });
  return table;
}

}  // namespace platform
