/*
 * Checks a driverless printer's reported capabilities and turns a job's choices into job
 * attributes that printer accepts. In the job path, CheckDriverlessPrinter runs first. It prunes
 * the media list, refuses unusable printers and fills defaults. ResolveJobAttributes then maps
 * display names back to keywords, picks the closest media entry, and keeps quality and colour mode
 * only where the printer lists them. Sizes and margins are in hundredths of a millimetre.
 */
#include "platform/spooler/DriverlessPrinter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace platform {
namespace {

// Registered media-type and media-source keywords (PWG 5100.7) with the
// names a person reads.
const std::map<std::string, std::string>& TypeNames() {
  static const std::map<std::string, std::string> names = {
      {"auto", "Automatic"},
      {"stationery", "Plain Paper"},
      {"stationery-lightweight", "Lightweight Paper"},
      {"stationery-heavyweight", "Heavyweight Paper"},
      {"stationery-coated", "Coated Paper"},
      {"stationery-inkjet", "Inkjet Paper"},
      {"stationery-letterhead", "Letterhead"},
      {"stationery-recycled", "Recycled Paper"},
      {"cardstock", "Card Stock"},
      {"envelope", "Envelope"},
      {"labels", "Labels"},
      {"transparency", "Transparency"},
      {"photographic", "Photo Paper"},
      {"photographic-glossy", "Glossy Photo Paper"},
      {"photographic-high-gloss", "High Gloss Photo Paper"},
      {"photographic-semi-gloss", "Semi-Gloss Photo Paper"},
      {"photographic-satin", "Satin Photo Paper"},
      {"photographic-matte", "Matte Photo Paper"},
      {"photographic-film", "Photo Film"},
      {"photographic-archival", "Archival Photo Paper"},
      {"com.apple.photographic-glossy", "Glossy Photo Paper"},
  };
  return names;
}

const std::map<std::string, std::string>& SourceNames() {
  static const std::map<std::string, std::string> names = {
      {"auto", "Automatic"},
      {"main", "Main Tray"},
      {"alternate", "Alternate Tray"},
      {"manual", "Manual Feed"},
      {"by-pass-tray", "Bypass Tray"},
      {"photo", "Photo Tray"},
      {"disc", "Disc Tray"},
      {"envelope", "Envelope Feed"},
      {"large-capacity", "Large Capacity Tray"},
      {"rear", "Rear Feed"},
      {"top", "Top Tray"},
      {"bottom", "Bottom Tray"},
      {"middle", "Middle Tray"},
      {"side", "Side Tray"},
      {"roll-1", "Roll 1"},
      {"roll-2", "Roll 2"},
      {"main-roll", "Roll Paper"},
      {"alternate-roll", "Alternate Roll"},
      {"tray-1", "Tray 1"},
      {"tray-2", "Tray 2"},
      {"tray-3", "Tray 3"},
      {"tray-4", "Tray 4"},
  };
  return names;
}

// "custom-fine-art" -> "Custom Fine Art"; a vendor prefix ("com.x.") is left out.
std::string SpellOut(const std::string& keyword) {
  // Only the text after the last dot is spelled out, unless the dot ends the keyword:
  // "com.x.glossy-paper" gives "Glossy Paper".
  std::string base = keyword;
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot + 1 < base.size())
    base = base.substr(dot + 1);
  std::string out;
  bool start = true;
  for (char c : base) {
    if (c == '-' || c == '_') {
      out += ' ';
      start = true;
      continue;
    }
    out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    start = false;
  }
  return out;
}

// 150 hundredths is 1.5 mm. With A4 at 21000 x 29700, a request for 21000 x 29690 matches and one
// for 21200 x 29700 does not.
bool WithinTolerance(int32_t a, int32_t b) { return std::abs(a - b) <= 150; }

}  // namespace

bool CheckDriverlessPrinter(DriverlessPrinter& p, std::string& reason) {
  // Entries whose margins leave no printable area are unusable.
  std::vector<IppMediaEntry> usable;
  std::size_t refused = 0;
  for (const IppMediaEntry& e : p.media) {
    // The sums are widened to 64 bits so two large margins cannot overflow. An entry is dropped
    // when its side margins reach its width, e.g. 10500 + 10500 on a page 21000 wide.
    if (e.left < 0 || e.right < 0 || e.top < 0 || e.bottom < 0 ||
        static_cast<int64_t>(e.left) + e.right >= e.width ||
        static_cast<int64_t>(e.top) + e.bottom >= e.height) {
      ++refused;
      continue;
    }
    usable.push_back(e);
  }
  p.media = std::move(usable);
  // Only distinct sizes count toward kMaxPrinterSizes; entries that differ only in source, type or
  // margins count once.
  std::set<std::pair<int32_t, int32_t>> sizes;
  for (const IppMediaEntry& e : p.media) sizes.insert({e.width, e.height});
  if (p.media.empty()) {
    reason = refused ? "every media-col-database entry has margins larger than its page"
                     : "no media listed";
    return false;
  }
  if (sizes.size() > kMaxPrinterSizes) {
    reason = "lists " + std::to_string(sizes.size()) + " media sizes (at most " +
             std::to_string(kMaxPrinterSizes) + " are taken)";
    return false;
  }
  if (p.resolutions.empty()) {
    reason = "no pwg-raster-document-resolution-supported";
    return false;
  }
  const bool rgb =
      std::any_of(p.rasterTypes.begin(), p.rasterTypes.end(), [](const std::string& t) {
        return t == "srgb_8" || t == "srgb_16" || t == "adobe-rgb_8" || t == "adobe-rgb_16" ||
               t == "sgray_8" || t == "sgray_16";
      });
  if (!rgb) {
    reason = "no sRGB, Adobe RGB or sGray raster type in pwg-raster-document-type-supported";
    return false;
  }
  // Empty fields get defaults: quality 4 (what ResolveJobAttributes maps "normal" to), at least
  // one copy, and a generic model name.
  if (p.qualities.empty()) p.qualities = {4};
  if (p.copiesMax < 1) p.copiesMax = 1;
  if (p.makeAndModel.empty()) p.makeAndModel = "IPP Everywhere Printer";
  return true;
}

// The printer's own non-empty name comes first, then the registered table, then the keyword
// spelled out.
std::string MediaTypeDisplayName(const DriverlessPrinter& printer, const std::string& keyword) {
  if (auto it = printer.typeNames.find(keyword);
      it != printer.typeNames.end() && !it->second.empty())
    return it->second;
  if (auto it = TypeNames().find(keyword); it != TypeNames().end()) return it->second;
  return SpellOut(keyword);
}

std::string MediaSourceDisplayName(const std::string& keyword) {
  if (auto it = SourceNames().find(keyword); it != SourceNames().end()) return it->second;
  return SpellOut(keyword);
}

// Accepts either a display name or a raw keyword. The first listed type that matches wins. The
// result is empty when none matches, and then media-type is left out of media-col.
std::string MediaTypeKeyword(const DriverlessPrinter& printer, const std::string& displayName) {
  for (const std::string& t : printer.types)
    if (MediaTypeDisplayName(printer, t) == displayName || t == displayName) return t;
  return {};
}

std::string MediaSourceKeyword(const DriverlessPrinter& printer, const std::string& displayName) {
  for (const std::string& s : printer.sources)
    if (MediaSourceDisplayName(s) == displayName || s == displayName) return s;
  return {};
}

// Each entry matching the size upright or turned, with the requested borderless state, scores 1.
// It gets 2 more for the asked source, 1 more for having no source, and 1 more for being upright.
// Asking for "main", an upright main entry scores 4, while a turned main entry or an upright
// sourceless one scores 3. The earliest entry wins a tie.
std::optional<IppMediaEntry> MatchMediaEntry(const DriverlessPrinter& printer, int32_t width,
                                             int32_t height, bool borderless,
                                             const std::string& source) {
  const IppMediaEntry* best = nullptr;
  int bestScore = -1;
  for (const IppMediaEntry& e : printer.media) {
    const bool same = WithinTolerance(e.width, width) && WithinTolerance(e.height, height);
    const bool turned = WithinTolerance(e.width, height) && WithinTolerance(e.height, width);
    if ((!same && !turned) || e.Borderless() != borderless) continue;
    int score = 1;
    if (!source.empty() && e.source == source) score += 2;
    if (e.source.empty()) score += 1;
    if (same) score += 1;
    if (score > bestScore) {
      best = &e;
      bestScore = score;
    }
  }
  if (!best) return std::nullopt;
  // Source and type are cleared from the copy; the job's own source and type are carried
  // separately.
  IppMediaEntry out = *best;
  out.source.clear();
  out.type.clear();
  return out;
}

std::string DriverlessJobAttributes::MediaColOption() const {
  std::string col = "{media-size={x-dimension=" + std::to_string(media.width) +
                    " y-dimension=" + std::to_string(media.height) + "}";
  col += " media-bottom-margin=" + std::to_string(media.bottom) +
         " media-left-margin=" + std::to_string(media.left) +
         " media-right-margin=" + std::to_string(media.right) +
         " media-top-margin=" + std::to_string(media.top);
  // Keywords were read in the keyword syntax: no spaces, quotes or braces.
  if (!mediaSource.empty()) col += " media-source=" + mediaSource;
  if (!mediaType.empty()) col += " media-type=" + mediaType;
  return col + "}";
}

bool ResolveJobAttributes(const DriverlessPrinter& printer, int32_t paperWidthTenthMm,
                          int32_t paperHeightTenthMm, bool borderless, const std::string& mediaName,
                          const std::string& sourceName, const std::string& qualityKeyword,
                          const std::string& colorMode, int32_t copies,
                          DriverlessJobAttributes& out, std::string& reason) {
  // out is reset first, so a failed call leaves nothing from an earlier job.
  out = DriverlessJobAttributes();
  // A borderless source is named after its tray.
  std::string source = sourceName;
  static const std::string kBorderlessSuffix = " (Borderless)";
  // "Photo Tray (Borderless)" becomes "Photo Tray" before matching; a name that is only the suffix
  // is kept as it is.
  if (source.size() > kBorderlessSuffix.size() &&
      source.compare(source.size() - kBorderlessSuffix.size(), kBorderlessSuffix.size(),
                     kBorderlessSuffix) == 0)
    source.resize(source.size() - kBorderlessSuffix.size());
  out.mediaSource = MediaSourceKeyword(printer, source);
  out.mediaType = MediaTypeKeyword(printer, mediaName);
  // Tenths become hundredths here: 2100 x 2970 is matched as 21000 x 29700.
  std::optional<IppMediaEntry> entry = MatchMediaEntry(
      printer, paperWidthTenthMm * 10, paperHeightTenthMm * 10, borderless, out.mediaSource);
  if (!entry) {
    reason = "the printer lists no " + std::string(borderless ? "borderless " : "") + "media of " +
             std::to_string(paperWidthTenthMm / 10.0) + " x " +
             std::to_string(paperHeightTenthMm / 10.0) + " mm";
    return false;
  }
  out.media = *entry;
  // draft gives 3, high 5, empty 0 and any other word 4. A level the printer does not list leaves
  // quality at 0, and the caller then omits print-quality.
  const int32_t q = qualityKeyword == "draft"  ? 3
                    : qualityKeyword == "high" ? 5
                    : qualityKeyword.empty()   ? 0
                                               : 4;
  if (q != 0 &&
      std::find(printer.qualities.begin(), printer.qualities.end(), q) != printer.qualities.end())
    out.quality = q;
  const std::string mode = colorMode.empty() ? "color" : colorMode;
  // An empty colorModes list accepts any mode.
  if (printer.colorModes.empty() || std::find(printer.colorModes.begin(), printer.colorModes.end(),
                                              mode) != printer.colorModes.end())
    out.colorMode = mode;
  // 0 copies become 1; 20 copies with copiesMax 10 become 10. A copiesMax below 1 acts as 1.
  out.copies = std::clamp(copies, 1, std::max(1, printer.copiesMax));
  return true;
}

// "srgb" with 8 bits gives "srgb_8", the form CheckDriverlessPrinter looks for.
std::string RasterTypeKeyword(const std::string& space, int32_t bits) {
  return space + "_" + std::to_string(bits);
}

}  // namespace platform
