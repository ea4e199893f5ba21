/*
 * Turns the IPP attributes of a driverless printer into a model description. A media size within
 * 1.5 mm of a table size takes that entry's name and, where set, its fixed id; other sizes are
 * numbered from 300. Each tray becomes a source with margins covering all its bordered sizes, plus
 * a borderless twin at 100 + its id. Every media type offers every quality, and the defaults
 * follow the printer's default media where the model lists it.
 */
#include "drivers/driverless/DriverlessModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace driverless {
namespace {

using nlohmann::json;
using platform::DriverlessPrinter;
using platform::IppMediaEntry;

struct KnownSize {
  int width, height;  // 1/100 mm
  int id;             // 0: numbered in order
  const char* name;
};

const KnownSize kKnownSizes[] = {
    {21000, 29700, kSizeA4, "A4 210 x 297 mm"},
    {21590, 27940, kSizeLetter, "Letter 8 1/2 x 11 in"},
    {29700, 42000, 2, "A3 297 x 420 mm"},
    {10160, 15240, 13, "10 x 15 cm (4 x 6 in)"},
    {12700, 17780, 0, "13 x 18 cm (5 x 7 in)"},
    {8890, 12700, 0, "9 x 13 cm (3.5 x 5 in)"},
    {20320, 25400, 0, "20 x 25 cm (8 x 10 in)"},
    {21590, 35560, 0, "Legal 8 1/2 x 14 in"},
    {14800, 21000, 0, "A5 148 x 210 mm"},
    {10500, 14800, 0, "A6 105 x 148 mm"},
    {32900, 48300, 0, "A3+ 329 x 483 mm"},
    {27940, 43180, 0, "Tabloid 11 x 17 in"},
    {10000, 14800, 0, "Postcard 100 x 148 mm"},
};

// 150 hundredths, 1.5 mm, each way: an entry of 21050 x 29790 still counts as A4.
bool Near(int a, int b) { return std::abs(a - b) <= 150; }

// The first table entry within tolerance wins.
const KnownSize* Known(int w, int h) {
  for (const KnownSize& k : kKnownSizes)
    if (Near(k.width, w) && Near(k.height, h)) return &k;
  return nullptr;
}

// 1/100 mm -> 0.1 mm, rounded; margins rounded up so the printable area
// never grows.
int Tenths(int hundredths) { return (hundredths + 5) / 10; }
// Tenths(21005) = 2101 and Tenths(21004) = 2100, while a 301 margin gives TenthsUp 31 rather than
// 30.
int TenthsUp(int hundredths) { return (hundredths + 9) / 10; }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

struct SizeKey {
  int width, height;
  bool operator<(const SizeKey& o) const {
    return width != o.width ? width < o.width : height < o.height;
  }
};

// Quality 3 takes the first listed resolution, 5 the last, and any other the first of at least
// 300, else the last. The list must not be empty.
int Resolution(const DriverlessPrinter& p, int quality) {
  const auto& r = p.resolutions;
  if (quality == 3) return r.front().first;
  if (quality == 5) return r.back().first;
  for (const auto& res : r)
    if (res.first >= 300) return res.first;
  return r.back().first;
}

std::pair<int, int> ResolutionPair(const DriverlessPrinter& p, int quality) {
  const int x = Resolution(p, quality);
  // The first listed pair with that x value, so y comes from the printer's own list.
  for (const auto& res : p.resolutions)
    if (res.first == x) return res;
  return p.resolutions.front();
}

bool Lists(const std::vector<std::string>& list, const std::string& prefix) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& v) { return v.rfind(prefix, 0) == 0; });
}

}  // namespace

std::string SizeName(int width, int height) {
  if (const KnownSize* k = Known(width, height)) return k->name;
  // 254 hundredths of a millimetre is a tenth of an inch, so sizes on that grid are named in
  // inches: 5080 x 7620 gives "2 x 3 in". Other sizes are named in millimetres to one decimal, so
  // 9843 becomes 98.4.
  if (width % 254 == 0 && height % 254 == 0)
    return Number(width / 2540.0) + " x " + Number(height / 2540.0) + " in";
  return Number(std::round(width / 10.0) / 10.0) + " x " +
         Number(std::round(height / 10.0) / 10.0) + " mm";
}

json DescribePrinterModel(const DriverlessPrinter& p, const std::string& profilePath,
                          const std::string& driverVersion) {
  json m;
  m["displayName"] = p.makeAndModel;
  m["drivers"] = json::array({"IPP Everywhere"});
  m["printerClass"] = 3;
  m["printerType"] = 1;
  m["version"] = 1;
  m["inkSet"] = 1;
  m["extensionTable"] = true;
  const auto normal = ResolutionPair(p, 4);
  m["resolution"] = {normal.first, normal.second};
  m["extensionStrings"] = {{"6:1", driverVersion}};
  const bool srgb = Lists(p.rasterTypes, "srgb_") || Lists(p.rasterTypes, "sgray_");
  // Set only when the printer offers Adobe RGB raster but neither sRGB nor sGray.
  if (!srgb && Lists(p.rasterTypes, "adobe-rgb_")) m["capabilities"] = {7};

  // Sizes: the listed ones in order of appearance, known ids first.
  std::map<SizeKey, int> sizeIds;
  std::set<int> usedIds;
  json sizes = json::array();
  int nextId = 300;
  for (const IppMediaEntry& e : p.media) {
    const SizeKey key{e.width, e.height};
    // Entries repeating exact dimensions, whether in several trays or bordered and borderless,
    // share one size id.
    if (sizeIds.count(key)) continue;
    const KnownSize* k = Known(e.width, e.height);
    // A fixed id is taken once only, so a second entry near A4 gets a number from 300 up. The loop
    // skips ids in use and kSizeUserDefined.
    int id = k && k->id && !usedIds.count(k->id) ? k->id : 0;
    while (id == 0 || usedIds.count(id) || id == kSizeUserDefined) id = nextId++;
    usedIds.insert(id);
    sizeIds[key] = id;
    sizes.push_back({{"id", id},
                     {"name", SizeName(e.width, e.height)},
                     {"width", Tenths(e.width)},
                     {"height", Tenths(e.height)}});
  }
  const bool custom = !p.customSizes.empty();
  if (custom) sizes.push_back({{"id", kSizeUserDefined}, {"name", "User-Defined"}});
  m["sizes"] = sizes;

  // Sources: one per tray, with its borderless variant.
  std::vector<std::string> trays = p.sources;
  if (trays.empty()) trays.push_back("auto");
  // Entries that name a tray belong to it; when none of them names a
  // listed tray, every tray takes every entry.
  bool entriesNameTrays = std::any_of(p.media.begin(), p.media.end(),
                                      [](const IppMediaEntry& e) { return !e.source.empty(); });
  json sources = json::array();
  int defaultSource = 0;
  // When the first pass makes no source because no tray matched the entries' named trays, the
  // second pass clears entriesNameTrays so every tray takes every entry.
  for (int pass = 0; pass < 2 && sources.empty(); ++pass, entriesNameTrays = false)
    for (std::size_t i = 0; i < trays.size() && i < 99; ++i) {
      const int id = static_cast<int>(i) + 1;
      std::vector<int> bordered, borderless;
      int left = 0, top = 0, right = 0, bottom = 0;
      for (const IppMediaEntry& e : p.media) {
        // An entry without a source belongs to every tray.
        if (entriesNameTrays && !e.source.empty() && e.source != trays[i]) continue;
        // Every entry's dimensions were entered into sizeIds above, so this finds an existing id.
        const int size = sizeIds[{e.width, e.height}];
        std::vector<int>& list = e.Borderless() ? borderless : bordered;
        if (std::find(list.begin(), list.end(), size) == list.end()) list.push_back(size);
        // Margins are the largest over the tray's bordered entries, so they hold for each of its
        // sizes.
        if (!e.Borderless()) {
          left = std::max(left, e.left);
          top = std::max(top, e.top);
          right = std::max(right, e.right);
          bottom = std::max(bottom, e.bottom);
        }
      }
      if (bordered.empty() && borderless.empty()) continue;
      const std::string name = platform::MediaSourceDisplayName(trays[i]);
      json plain = {{"id", id}, {"name", name}};
      if (bordered.empty()) {
        // A tray with only borderless sizes is the borderless source itself.
        plain["sizes"] = borderless;
        plain["margins"] = {0, 0, 0, 0};
        sources.push_back(plain);
      } else {
        if (custom) bordered.push_back(kSizeUserDefined);
        plain["sizes"] = bordered;
        plain["margins"] = {TenthsUp(left), TenthsUp(top), TenthsUp(right), TenthsUp(bottom)};
        if (custom) {
          // Only the first custom size range is used.
          const platform::IppSizeRange& r = p.customSizes.front();
          plain["userSize"] = {{"minWidth", Tenths(r.minWidth)},
                               {"minHeight", Tenths(r.minHeight)},
                               {"maxWidth", Tenths(r.maxWidth)},
                               {"maxHeight", Tenths(r.maxHeight)}};
        }
        if (trays[i].find("roll") != std::string::npos) plain["attributes"] = 2;
        if (!borderless.empty()) plain["borderlessVariant"] = 100 + id;
        sources.push_back(plain);
        if (!borderless.empty())
          sources.push_back({{"id", 100 + id},
                             {"name", name + " (Borderless)"},
                             {"sizes", borderless},
                             {"margins", {0, 0, 0, 0}}});
      }
      // The first source made becomes the default, unless a tray named by the printer's default
      // media makes one.
      if (defaultSource == 0 || (p.defaultMedia && p.defaultMedia->source == trays[i]))
        defaultSource = id;
    }
  m["sources"] = sources;

  // Media and qualities.
  json qualities = json::array();
  std::vector<int> qualityIds;
  for (int q : p.qualities) {
    const auto res = ResolutionPair(p, q);
    qualities.push_back({{"id", q},
                         {"name", q == 3   ? "Draft"
                                  : q == 5 ? "High"
                                           : "Normal"},
                         {"resolution", {res.first, res.second}}});
    qualityIds.push_back(q);
  }
  m["qualities"] = qualities;
  std::vector<std::string> types = p.types;
  if (types.empty()) types.push_back("auto");
  json media = json::array();
  std::vector<int> mediaIds;
  int defaultMedia = 0;
  // At most 200 media types, numbered from 1 in listed order; the same profile path goes on each.
  for (std::size_t i = 0; i < types.size() && i < 200; ++i) {
    const int id = static_cast<int>(i) + 1;
    json entry = {{"id", id},
                  {"name", platform::MediaTypeDisplayName(p, types[i])},
                  {"qualities", qualityIds},
                  {"userDefined", false}};
    if (!profilePath.empty()) entry["profile"] = profilePath;
    media.push_back(entry);
    mediaIds.push_back(id);
    if (defaultMedia == 0 || (p.defaultMedia && p.defaultMedia->type == types[i]))
      defaultMedia = id;
  }
  m["media"] = media;
  json inks = json::array({{{"id", 1}, {"name", "Color"}, {"media", mediaIds}}});
  // Black and White is added when the printer offers sgray raster or a "monochrome" colour mode;
  // Color is always listed.
  if (Lists(p.rasterTypes, "sgray_") ||
      std::find(p.colorModes.begin(), p.colorModes.end(), "monochrome") != p.colorModes.end())
    inks.push_back({{"id", 2}, {"name", "Black and White"}, {"media", mediaIds}});
  m["inks"] = inks;

  // Defaults: the printer's default media where the model offers it.
  int defaultSize = 0;
  const json* source = nullptr;
  for (const json& s : sources)
    if (s["id"] == defaultSource) source = &s;
  // The printer's default size is taken only when the default source lists it; otherwise that
  // source's first size is used.
  if (p.defaultMedia)
    if (auto it = sizeIds.find({p.defaultMedia->width, p.defaultMedia->height});
        it != sizeIds.end())
      for (const json& s : (*source)["sizes"])
        if (s == it->second) defaultSize = it->second;
  if (defaultSize == 0) defaultSize = (*source)["sizes"][0].get<int>();
  // Quality 4 when offered, else the first listed quality.
  const int defaultQuality = std::find(qualityIds.begin(), qualityIds.end(), 4) != qualityIds.end()
                                 ? 4
                                 : qualityIds.front();
  m["defaults"] = {{"source", defaultSource}, {"size", defaultSize},       {"ink", 1},
                   {"media", defaultMedia},   {"quality", defaultQuality}, {"copies", 1}};
  return m;
}

}  // namespace driverless
