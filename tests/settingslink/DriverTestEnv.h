// Driver folders for tests: the reference module built into the data
// folder, or a private copy of it next to chosen model descriptions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settingslink/VexTypes.h"
#include "tests/support/TestSupport.h"

namespace drivertest {

inline constexpr char kDesktop[] = "Pellion PX-820 Series";
inline constexpr char kLargeFormat[] = "Pellion LF-4600";
inline constexpr char kOlder[] = "Pellion DX-110";

// <build>/share/quillot/drivers
inline std::string BuiltDriverDir() { return testsupport::BinaryDir() + "/share/quillot/drivers"; }
inline std::string BuiltModelDir() { return BuiltDriverDir() + "/3/models"; }
inline std::string FixtureDir() { return testsupport::SourceDir() + "/tests/fixtures/drivers"; }

// A driver folder of its own: <tmp>[/<below>]/3/ holds a copy of the module
// (a copy, not a link, so the loader treats it as a different file), the
// media profiles and the given model files.
class PrivateDriverDir {
 public:
  explicit PrivateDriverDir(const std::vector<std::string>& modelFiles,
                            const std::string& below = "")
      : path_(below.empty() ? dir_.path() : dir_.path() + "/" + below) {
    namespace fs = std::filesystem;
    const fs::path three = fs::path(path_) / "3";
    fs::create_directories(three / "models");
    fs::copy_file(BuiltDriverDir() + "/3/" + kVexModuleFileName, three / kVexModuleFileName);
    fs::create_directory_symlink(BuiltDriverDir() + "/3/profiles", three / "profiles");
    for (const std::string& file : modelFiles)
      fs::copy_file(file, three / "models" / fs::path(file).filename());
  }
  const std::string& path() const { return path_; }
  std::string ModelPath(const std::string& name) const { return path_ + "/3/models/" + name; }

 private:
  testsupport::TempDir dir_;
  std::string path_;
};

}  // namespace drivertest
