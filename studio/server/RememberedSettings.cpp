/*
 * Reads and writes the last printer choices as a JSON object. DefaultStateFile picks the file
 * path. LoadRemembered fills only the members whose values have the expected JSON type.
 * SaveRemembered writes all six choices through a temporary file.
 */
#include "studio/server/RememberedSettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace studio {
namespace {

namespace fs = std::filesystem;

// Gives a member's integer value, or none when the member is missing or not an integer; 2.0 or "2"
// both count as none.
std::optional<int> Id(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

}  // namespace

std::string DefaultStateFile() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // Only absolute values count. A relative or empty variable falls through to HOME, and with
  // neither set the path is empty, so loading gives defaults and saving returns false.
  if (state != nullptr && *state == '/') return std::string(state) + "/quillot/studio.json";
  if (home != nullptr && *home == '/')
    return std::string(home) + "/.local/state/quillot/studio.json";
  return {};
}

RememberedSettings LoadRemembered(const std::string& path) {
  RememberedSettings out;
  if (path.empty()) return out;
  std::ifstream in(path, std::ios::binary);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  // A file that cannot be opened, invalid JSON and a non-object all give empty settings.
  if (!in || doc.is_discarded() || !doc.is_object()) return out;
  // Each member is taken on its own, so one member of the wrong type leaves the others usable.
  if (doc.contains("printer") && doc["printer"].is_string()) out.queue = doc["printer"];
  out.paper = Id(doc, "paper");
  out.source = Id(doc, "source");
  out.media = Id(doc, "media");
  out.quality = Id(doc, "quality");
  if (doc.contains("borderless") && doc["borderless"].is_boolean()) {
    out.borderless = doc["borderless"].get<bool>();
  }
  return out;
}

bool SaveRemembered(const std::string& path, const PrinterChoices& c) {
  if (path.empty()) return false;
  const nlohmann::json doc = {{"printer", c.queue},   {"paper", c.paper},
                              {"source", c.source},   {"media", c.media},
                              {"quality", c.quality}, {"borderless", c.borderless}};
  std::error_code ec;
  // Creates the state folder on first save. An error here shows up as a failed write below.
  fs::create_directories(fs::path(path).parent_path(), ec);
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << '\n';
    if (!out.flush()) {
      fs::remove(temp, ec);
      return false;
    }
  }
  // The rename replaces the old file in one step, so a reader sees either the previous content or
  // the new content.
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

}  // namespace studio
