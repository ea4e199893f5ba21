// Internal to the bridge: one shared object opened with the system loader
// (RTLD_NOW | RTLD_LOCAL) and closed when this is destroyed. Every place the
// bridge loads the driver's settings module goes through it, so a refusal is
// reported one way: the loader's message goes to the library log
// (QUILLOT_LOG=1), "quillot: dl: <message>".
#pragma once

#include <string>

namespace settingslink {

class SharedObject {
 public:
  SharedObject() = default;
  ~SharedObject();
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;

  // Opens `path`, closing what was open before. False when the loader
  // refuses the file; `outOfMemory` (when given) then tells whether it ran
  // out of memory.
  bool Open(const std::string& path, bool* outOfMemory = nullptr);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // The exported function `name` as Fn; false (and `out` null) when the
  // object does not export it or nothing is open.
  template <typename Fn>
  bool Resolve(const char* name, Fn& out) const {
    out = reinterpret_cast<Fn>(Symbol(name));
    return out != nullptr;
  }

 private:
  void* Symbol(const char* name) const;

  void* handle_ = nullptr;
};

}  // namespace settingslink
