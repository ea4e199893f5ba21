// A temporary user for the host plug-in tests: home folder (with a space and
// a non-ASCII character in its path), registry file, English messages, and
// the argument recorder's output file.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

class PluginEnvironment {
 public:
  PluginEnvironment()
      : home_(dir_.path() + "/home dir ü"),
        registry_(dir_.file("registry.json")),
        record_(dir_.file("recorded-args")),
        homeEnv_("HOME", home_),
        registryEnv_("QUILLOT_REGISTRY", registry_),
        recordEnv_("QUILLOT_RECORD_FILE", record_),
        allEnv_("LC_ALL", "C"),
        messagesEnv_("LC_MESSAGES", ""),
        langEnv_("LANG", "") {
    WriteFile(registry_, "{}");
    mkdir(home_.c_str(), 0755);
  }

  std::string Home() const { return home_; }
  std::string ExportsFolder() const { return home_ + "/Quillot ExportsFolder"; }
  std::string Marker() const { return ExportsFolder() + "/.IsVizTemp"; }
  std::string RecordFile() const { return record_; }
  std::string Root() const { return dir_.path(); }

  // Sets AppPath, or removes the key when path is empty.
  void SetAppPath(const std::string& path) {
    if (path.empty()) {
      WriteFile(registry_, R"({"HKLM\\SOFTWARE\\Corvane Software\\Quillot": {"Other": "x"}})");
      return;
    }
    std::string escaped;
    for (char c : path) {
      if (c == '"' || c == '\\') escaped.push_back('\\');
      escaped.push_back(c);
    }
    WriteFile(registry_, "{\"HKLM\\\\SOFTWARE\\\\Corvane Software\\\\Quillot\": {\"AppPath\": \"" +
                             escaped + "\"}}");
  }

 private:
  TempDir dir_;
  std::string home_;
  std::string registry_;
  std::string record_;
  ScopedEnv homeEnv_;
  ScopedEnv registryEnv_;
  ScopedEnv recordEnv_;
  ScopedEnv allEnv_;
  ScopedEnv messagesEnv_;
  ScopedEnv langEnv_;
};

}  // namespace testsupport
