#include "platform/codec/CodecModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/message/LibraryLog.h"

#ifndef QUILLOT_CODEC_MODULE_PATH
#error "QUILLOT_CODEC_MODULE_PATH names the codec module built with this library"
#endif
#ifndef QUILLOT_CODEC_MODULE_INSTALLED
#error "QUILLOT_CODEC_MODULE_INSTALLED names the module below an installed program's prefix"
#endif

namespace platform {
namespace {

void LogRefusal(const std::string& path, const std::string& what) {
  LogLibraryMessage("codec", "cannot load the codec module " + path + ": " + what);
}

// An installed program finds the module below its own prefix
// (<prefix>/bin/program, <prefix>/lib/quillot/module); a program run from
// its build tree, the module that tree built. Both places are fixed: the
// path never comes from the environment or a request.
std::string ModulePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) {
    const std::string installed =
        (exe.parent_path() / ".." / QUILLOT_CODEC_MODULE_INSTALLED).lexically_normal().string();
    struct stat info {};
    if (::stat(installed.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return installed;
  }
  return QUILLOT_CODEC_MODULE_PATH;
}

std::string LoaderMessage() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

const QuillotCodecTable* LoadModule() {
  // The handle is never closed: the codec library starts threads and
  // registers types that must outlive every image, so the module stays
  // mapped until the process ends.
  const std::string path = ModulePath();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    LogRefusal(path, LoaderMessage());
    return nullptr;
  }
  ::dlerror();
  auto entry = reinterpret_cast<QuillotCodecEntryFn>(::dlsym(handle, QUILLOT_CODEC_MODULE_ENTRY));
  if (entry == nullptr) {
    LogRefusal(path, LoaderMessage());
    ::dlclose(handle);
    return nullptr;
  }
  const QuillotCodecTable* table = entry();
  if (table == nullptr || table->version != QUILLOT_CODEC_MODULE_VERSION) {
    LogRefusal(path, "the module was built for another version of the engine");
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
