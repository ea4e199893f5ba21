/*
 * Finds the engine executable. LocateEngine prefers an explicit path, then the QUILLOT_RENDERHOST
 * environment variable. Only when both are empty does it fall back to fixed paths built from the
 * client's own folder. A named path that is not an executable regular file is an error with no
 * fallback, while the candidate search takes the first usable path.
 */
#include "tools/cli/EngineLocator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace cli {
namespace {

// Both tests are needed: a directory with execute permission fails S_ISREG, and a plain file
// without it fails access.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> CandidatePaths(const std::string& ownFolder) {
  // With no known folder there are no candidates, so the error message lists none.
  if (ownFolder.empty()) return {};
  return {
      ownFolder + "/renderhost",
      ownFolder + "/../engine/renderhost/renderhost",
      // The client itself lives in tools/cli of the build tree.
      ownFolder + "/../../engine/renderhost/renderhost",
  };
}

// readlink does not terminate its text, so the length comes from n. A result that fills the whole
// 4096-byte buffer may be cut short and counts as unreadable. An executable at "/quillot" gives
// "/".
std::string OwnFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LocateEngine(const std::string& explicitPath, std::string& error) {
  std::string chosen = explicitPath;
  std::string origin = "--engine";
  if (chosen.empty()) {
    const char* fromEnvironment = std::getenv("QUILLOT_RENDERHOST");
    // A variable that is set but empty counts as unset, and the search goes on to the candidates.
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
      chosen = fromEnvironment;
      origin = "QUILLOT_RENDERHOST";
    }
  }
  if (!chosen.empty()) {
    if (IsExecutableFile(chosen)) return chosen;
    error = "the engine named by " + origin + " is not an executable file: " + chosen;
    return {};
  }
  const auto candidates = CandidatePaths(OwnFolder());
  for (const auto& candidate : candidates) {
    if (IsExecutableFile(candidate)) return candidate;
  }
  error = "cannot find renderhost; use --engine PATH or set QUILLOT_RENDERHOST (looked in:";
  for (const auto& candidate : candidates) error += " " + candidate;
  error += ")";
  return {};
}

}  // namespace cli
