/*
 * Implements the shared test helpers. These are a unique temporary folder made by mkdtemp and
 * removed recursively on destruction, an environment variable set for one object's lifetime,
 * binary whole-file reads and writes, and path queries that take errors through std::error_code
 * instead of throwing. The source, build and shared-fixture folders come from compile-time macros.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR is treated as unset.
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = base + "/quillot-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
  // template.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // simply left.
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  // Whether the variable existed is kept apart from its value, so the destructor can tell an unset
  // variable from one set to an empty string and either restore the old value or unset it.
  if (const char* old = std::getenv(name_.c_str())) {
    hadOld_ = true;
    old_ = old;
  }
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (hadOld_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty string, because nothing is copied from the
  // unopened buffer.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::size_t CountFiles(const std::string& dir) {
  std::size_t n = 0;
  std::error_code ec;
  // Counting stops at the first error, and the count so far is returned.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // The comparison adds 1 for each name that does not start with '.'.
    n += it->path().filename().string().front() != '.';
  }
  return n;
}

std::string SourceDir() { return QUILLOT_SOURCE_DIR; }
std::string BinaryDir() { return QUILLOT_BINARY_DIR; }
std::string SharedFixturesDir() { return std::string(QUILLOT_SHARED_DIR) + "/fixtures"; }

}  // namespace testsupport
