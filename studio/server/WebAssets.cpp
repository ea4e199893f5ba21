/*
 * Reads the front end's folder into a map from a "/"-led name relative to the folder to its
 * content type and bytes, and answers lookups only from that map. Load resolves the folder,
 * requires index.html, walks it recursively and types each file by its suffix. DefaultFolder
 * returns the first candidate folder that holds an index.html.
 */
#include "studio/server/WebAssets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/cli/EngineLocator.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

// A limit on the sum of all file sizes read. Files read before it is passed are kept.
constexpr uintmax_t kMaxTotal = 64ull << 20;

// The suffix match is case-sensitive, so ".HTML" or ".PNG" is served as application/octet-stream.
std::string TypeOf(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".map") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

}  // namespace

bool WebAssets::Load(const std::string& folder) {
  files_.clear();
  std::error_code ec;
  // canonical resolves links, so the names made below are relative to the real root.
  const fs::path root = fs::canonical(folder, ec);
  if (ec || !fs::is_regular_file(root / "index.html", ec)) return false;
  uintmax_t total = 0;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    total += it->file_size(ec);
    // The file that crosses the limit is not stored, and neither is anything after it: with 60 MiB
    // read, a 5 MiB file makes 65 MiB and ends the walk.
    if (total > kMaxTotal) break;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // generic_string gives forward slashes, e.g. "/assets/app.js", the form Find is given.
    const std::string name = "/" + fs::relative(it->path(), root, ec).generic_string();
    files_[name] = {TypeOf(it->path()), bytes.str()};
  }
  // Checked again because the walk may have stopped at the limit before reaching index.html.
  return files_.count("/index.html") != 0;
}

// The match is exact, with no clean-up of the name, so "/" or "/assets/../index.html" gives null.
const WebAsset* WebAssets::Find(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

std::string WebAssets::DefaultFolder() {
  std::vector<std::string> candidates;
  const char* data = std::getenv("QUILLOT_DATA_DIR");
  if (data != nullptr && *data != '\0') candidates.push_back(std::string(data) + "/studio/web");
  const std::string own = cli::OwnFolder();
  if (!own.empty()) {
    candidates.push_back(own + "/../share/quillot/studio/web");     // installed: bin/
    candidates.push_back(own + "/../../share/quillot/studio/web");  // build tree: studio/server/
  }
  std::error_code ec;
  for (const std::string& c : candidates) {
    // Answers the canonical path; an empty string when no candidate has index.html.
    if (fs::is_regular_file(c + "/index.html", ec)) return fs::canonical(c, ec).string();
  }
  return {};
}

}  // namespace studio
