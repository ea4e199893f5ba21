// Helpers shared by the test folders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool hadOld_ = false;
  std::string old_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// Entries of the folder, hidden ones (names starting with '.') left out; 0
// when it cannot be read. For tests that check that nothing was left behind.
std::size_t CountFiles(const std::string& dir);

// Folders of the source tree, the build tree and the shared real-world fixtures.
std::string SourceDir();
std::string BinaryDir();
std::string SharedFixturesDir();  // may not exist: see SharedFixtures.h

}  // namespace testsupport
