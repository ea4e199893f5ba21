/*
 * Finds or makes the cached model description of a driverless printer. ModelDescriptionFor asks
 * the printer only for its identity and reuses the stored file when its recorded uuid and
 * configuration change time match. Otherwise it queries every attribute, fetches an ICC profile or
 * falls back to a standard one, and replaces the description atomically. CurrentDescription keeps
 * a process-wide map of what each file was made from, checked against its size and modification
 * time, so an unchanged file is parsed only once.
 */
#include "drivers/driverless/DriverlessCache.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "drivers/driverless/DriverlessModel.h"
#include "platform/color/StandardProfiles.h"
#include "platform/spooler/AtomicFile.h"
#include "platform/spooler/IppClient.h"

namespace driverless {
namespace {

using nlohmann::json;

std::string Hash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  // Zero-padded to 16 lowercase hex digits, which out holds with its terminator.
  std::snprintf(out, sizeof(out), "%016llx", static_cast<unsigned long long>(h));
  return out;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return !in.bad();
}

// The description at path when it was made from this uuid and
// configuration time (any: whatever it was made from). What a file holds is
// remembered by its size and time, so a bind reads it once.
bool CurrentDescription(const std::string& path, const std::string& uuid, int64_t changeTime,
                        bool any) {
  struct Made {
    off_t size;
    int64_t mtimeNs;
    std::string uuid;
    int64_t changeTime;
  };
  static std::mutex lock;
  static std::map<std::string, Made> known;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int64_t mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  Made made;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(path);
    // A remembered entry counts only while both size and nanosecond modification time still match;
    // otherwise size -1 marks a miss.
    if (it != known.end() && it->second.size == st.st_size && it->second.mtimeNs == mtimeNs)
      made = it->second;
    else
      made.size = -1;
  }
  if (made.size < 0) {
    std::string text;
    if (!ReadFile(path, text)) return false;
    // Parsing without exceptions turns invalid JSON into a discarded value, so a damaged file
    // counts as absent. The lock is not held while reading and parsing.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return false;
    made = {st.st_size, mtimeNs, root.value("ippUuid", std::string()),
            root.value("ippConfigChangeTime", int64_t(-1))};
    std::lock_guard<std::mutex> guard(lock);
    // The map is emptied whole once it passes 64 entries.
    if (known.size() > 64) known.clear();
    known[path] = made;
  }
  return any || (made.uuid == uuid && made.changeTime == changeTime);
}

// The printer's first ICC profile, stored beside the description; empty
// when it publishes none or it cannot be used (the reason is logged by the
// caller through `note`).
std::string FetchProfile(const platform::DriverlessPrinter& p, const std::string& path,
                         std::string& note) {
  // Profiles are tried in order. A failed fetch or a non-RGB profile leaves its reason in note and
  // moves on, so note holds only the latest failure, even when a later profile succeeds.
  for (const platform::IppProfileRef& ref : p.profiles) {
    std::string bytes, error;
    if (!platform::FetchPrinterFile(p.uri, ref.url, kMaxProfileBytes, bytes, error)) {
      note = "profile " + ref.url + " not fetched: " + error;
      continue;
    }
    if (!IsRgbIccProfile(bytes)) {
      note = "profile " + ref.url + " is not an RGB ICC profile";
      continue;
    }
    if (!platform::WriteFileAtomically(path, bytes)) {
      note = "cannot write " + path;
      return {};
    }
    return path;
  }
  return {};
}

std::string StandardProfile(const platform::DriverlessPrinter& p) {
  const bool srgb = std::any_of(
      p.rasterTypes.begin(), p.rasterTypes.end(),
      [](const std::string& t) { return t.rfind("srgb_", 0) == 0 || t.rfind("sgray_", 0) == 0; });
  return platform::color::StandardProfilePath(srgb
                                                  ? platform::color::StandardColorSpace::kSRGB
                                                  : platform::color::StandardColorSpace::kAdobeRGB);
}

}  // namespace

std::string CacheFolder() {
  // Only absolute values are used: a relative XDG_CACHE_HOME falls through to HOME, and the result
  // is empty when neither is absolute.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    return std::string(cache) + "/quillot/driverless";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::string(home) + "/.cache/quillot/driverless";
  return {};
}

bool IsRgbIccProfile(const std::string& bytes) {
  // 132 bytes cover the 128-byte header and the tag count. The big-endian size at offset 0 must
  // equal the length, with "acsp" at offset 36 and the colour space "RGB " at 16.
  if (bytes.size() < 132) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint32_t size =
      (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return size == bytes.size() && std::memcmp(b + 36, "acsp", 4) == 0 &&
         std::memcmp(b + 16, "RGB ", 4) == 0;
}

std::string ModelDescriptionFor(const std::string& uri, const std::string& folder,
                                std::string& reason) {
  if (folder.empty()) {
    reason = "no cache folder (HOME and XDG_CACHE_HOME are unset)";
    return {};
  }
  const std::string base = folder + "/" + Hash(uri);
  std::string path = base + ".json";
  platform::SpoolFailure failure;
  std::optional<platform::DriverlessPrinter> state = platform::QueryPrinterIdentity(uri, failure);
  if (!state) {
    // Offline: the last description still lists the printer.
    if (CurrentDescription(path, {}, 0, true)) return path;
    reason = failure.reason;
    return {};
  }
  if (CurrentDescription(path, state->uuid, state->configChangeTime, false)) return path;

  std::optional<platform::DriverlessPrinter> printer =
      platform::QueryDriverlessPrinter(uri, failure);
  if (!printer) {
    reason = failure.reason;
    return {};
  }
  std::string why;
  if (!platform::CheckDriverlessPrinter(*printer, why)) {
    reason = "the printer at " + uri + " cannot be used: " + why;
    return {};
  }
  std::error_code ec;
  // A failure is ignored here; a folder that cannot be made shows up as a failed write below.
  std::filesystem::create_directories(folder, ec);
  std::string note;
  std::string profile = FetchProfile(*printer, base + ".icc", note);
  if (profile.empty()) profile = StandardProfile(*printer);
  if (!note.empty()) reason = note;  // logged by the caller, not fatal
  // Joins the first 8 hex digits of the uuid's hash with the change time, so a reconfigured
  // printer gets a new version string.
  const std::string version =
      "IPP " + Hash(printer->uuid).substr(0, 8) + " " + std::to_string(printer->configChangeTime);
  json description = DescribePrinterModel(*printer, profile, version);
  description["ippUri"] = uri;
  // These two keys are what CurrentDescription compares on the next bind.
  description["ippUuid"] = printer->uuid;
  description["ippConfigChangeTime"] = printer->configChangeTime;
  if (!platform::WriteFileAtomically(path, description.dump(1))) {
    reason = "cannot write " + path;
    return {};
  }
  return path;
}

}  // namespace driverless
