/*
 * Parses the arguments of the print and printers subcommands into a PrintOptions with getopt_long,
 * and supplies both usage texts and the parsers for paper sizes and layouts. ParsePrintOptions
 * resets the options, walks the long-option table, and refuses an option that belongs to the other
 * subcommand. It converts numbers with range-checked strtod and strtol helpers and turns
 * millimetres into page units. After the options it applies the contact-sheet defaults and takes
 * the remaining arguments as photographs. Because it resets getopt's global optind and opterr,
 * every call parses argv from the start.
 */
#include "studio/cli/PrintOptions.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "studio/compose/PaperSetup.h"
#include "studio/compose/Units.h"

namespace studio {
namespace {

// Accepts only a whole string that parses as a finite number within low..high, and leaves value
// unchanged otherwise. Trailing text ("12mm"), an empty string, overflow (strtod sets errno to
// ERANGE), NaN and infinity all fail. For example "0.5" with 0..500 gives 0.5, while "5x" fails.
bool ParseNumber(const char* text, double low, double high, double& value) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
    return false;
  }
  value = v;
  return true;
}

// Uses the same rules for base-10 integers, so "3" within 1..999 passes, while "3.5", "0" and an
// overflowing string fail. strtol skips leading whitespace, so " 3" also passes.
bool ParseInteger(const char* text, long low, long high, long& value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

// "X,Y" of the toning colour point.
bool ParseToning(const std::string& text, Toning& toning) {
  // Splits at the first comma, and both halves must be integers from -75 to 75. "10,-20" gives
  // circleX 10 and circleY -20. "10" or "10,80" fail, and toning is assigned only after both
  // halves pass.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  long x = 0;
  long y = 0;
  if (!ParseInteger(text.substr(0, comma).c_str(), -75, 75, x) ||
      !ParseInteger(text.substr(comma + 1).c_str(), -75, 75, y)) {
    return false;
  }
  toning.circleX = static_cast<int>(x);
  toning.circleY = static_cast<int>(y);
  return true;
}

}  // namespace

// A trailing "mm" or "in" is stripped, and no suffix means millimetres. The text is split at the
// first 'x' and each side is scaled by the unit. "4x6in" becomes 4 and 6 times kPageUnitsPerInch,
// while "210x297" and "210x297mm" both use MmToUnits(1) per millimetre. Each side must lie in
// 0.001..1e6, and width and height are left untouched on failure.
bool ParsePaperSize(const std::string& text, double& width, double& height) {
  std::string body = text;
  double unit = MmToUnits(1);
  // The size > 2 test keeps a bare "mm" or "in" from being stripped to nothing.
  if (body.size() > 2 && body.compare(body.size() - 2, 2, "mm") == 0) {
    body.resize(body.size() - 2);
  } else if (body.size() > 2 && body.compare(body.size() - 2, 2, "in") == 0) {
    body.resize(body.size() - 2);
    unit = kPageUnitsPerInch;
  }
  // With the first 'x' as the split, "4x6x8" leaves "6x8" as the height, which ParseNumber then
  // rejects.
  const size_t x = body.find('x');
  if (x == std::string::npos) return false;
  double w = 0;
  double h = 0;
  if (!ParseNumber(body.substr(0, x).c_str(), 0.001, 1e6, w) ||
      !ParseNumber(body.substr(x + 1).c_str(), 0.001, 1e6, h)) {
    return false;
  }
  width = w * unit;
  height = h * unit;
  return true;
}

// The layout is reset first, so margin and gutter return to their defaults here; ParsePrintOptions
// saves and restores them around this call.
bool ParseLayoutText(const std::string& text, Layout& layout) {
  layout = Layout();
  if (text == "single") return true;
  // rfind(..., 0) is a prefix test. "contact" alone gives 4 columns and "contact:6" gives 6, while
  // any other text after "contact", such as "contacts", fails.
  if (text.rfind("contact", 0) == 0) {
    layout.kind = LayoutKind::kContactSheet;
    layout.columns = 4;
    if (text.size() == 7) return true;
    long columns = 0;
    if (text[7] != ':' || !ParseInteger(text.c_str() + 8, 1, 50, columns)) return false;
    layout.columns = static_cast<int>(columns);
    return true;
  }
  // Any other text must be "RxC" with each side 1..50. "2x3" gives a grid of 2 rows and 3 columns.
  const size_t x = text.find('x');
  long rows = 0;
  long columns = 0;
  if (x == std::string::npos || !ParseInteger(text.substr(0, x).c_str(), 1, 50, rows) ||
      !ParseInteger(text.substr(x + 1).c_str(), 1, 50, columns)) {
    return false;
  }
  layout.kind = LayoutKind::kGrid;
  layout.rows = static_cast<int>(rows);
  layout.columns = static_cast<int>(columns);
  return true;
}

const char* PrintUsage() {
  return "usage: quillot-cli print [options] PHOTO...\n"
         "\n"
         "Prints photographs, one or more to a page, with the printer's settings\n"
         "resolved and the pages composed for you. Ctrl-C cancels the print.\n"
         "\n"
         "printer and paper:\n"
         "  -d, --printer NAME   printer (queue or shown name; default: the default printer)\n"
         "  --paper NAME|WxH     paper by name (\"A4\", \"10 x 15\") or a size such as 210x297mm,\n"
         "                       4x6in or 300x1200 (millimetres) on printers that take one\n"
         "  --source NAME        paper source (\"cassette\", \"rear\", \"roll\")\n"
         "  --media NAME         media (\"glossy\", \"matte\", \"plain\")\n"
         "  --quality NAME       print quality (\"standard\", \"high\")\n"
         "  --borderless         print to the edges of the sheet\n"
         "  -n, --copies N       copies of every page (default 1)\n"
         "\n"
         "pages:\n"
         "  --layout L           single (default), RxC (\"2x2\") or contact[:COLUMNS]\n"
         "  --fill | --fit       trim photographs to their frames (default) or show them whole\n"
         "  --gutter MM          space between frames (default 0; contact sheets 4)\n"
         "  --margin MM          space inside the printable area (default 0)\n"
         "  --landscape          turn the pages\n"
         "  --no-auto-rotate     keep photographs as they stand in frames of the other shape\n"
         "  --frame-lines MM     draw a line of that thickness around each photograph\n"
         "  --color MODE         color (default), managed, gray, toned, enhance or vivid\n"
         "  --toning X,Y         toned: the toning colour point, each -75..75\n"
         "\n"
         "other:\n"
         "  --dry-run            compose the pages and print their documents as JSON instead\n"
         "  -q, --quiet          no progress, only errors\n"
         "  --engine PATH        renderhost to run\n"
         "  --catalog DIR        the printer catalogue's cache (default:\n"
         "                       $XDG_CACHE_HOME/quillot/catalog)\n"
         "  --timeout SEC        wait at most SEC seconds for each reply (default 120)\n"
         "  -h, --help           show this text\n"
         "\n"
         "exit status: 0 printed, 1 refused or failed (the reason is printed), 2 usage\n"
         "error, 3 cancelled\n";
}

const char* PrintersUsage() {
  return "usage: quillot-cli printers [--json] [-d NAME] [--engine PATH] [--catalog DIR]\n"
         "\n"
         "Lists the printers with their papers, paper sources, media, qualities,\n"
         "borderless support and colour modes (the current choice marked *).\n"
         "--json writes the same as one JSON document for scripts.\n";
}

bool ParsePrintOptions(int argc, char** argv, bool printers, PrintOptions& options,
                       std::string& error) {
  // Long-only options take codes from 1000 up, so they cannot collide with the short letters d, n,
  // q and h or with getopt's ':' and '?' returns.
  enum {
    kPaper = 1000,
    kSource,
    kMedia,
    kQuality,
    kBorderless,
    kLayout,
    kFill,
    kFit,
    kGutter,
    kMargin,
    kLandscape,
    kNoAutoRotate,
    kFrameLines,
    kColor,
    kToning,
    kDryRun,
    kJson,
    kEngine,
    kCatalog,
    kTimeout
  };
  // "colour" is an alias that shares kColor, and the all-null entry ends the table as getopt_long
  // requires.
  static const option kLong[] = {
      {"printer", required_argument, nullptr, 'd'},
      {"copies", required_argument, nullptr, 'n'},
      {"paper", required_argument, nullptr, kPaper},
      {"source", required_argument, nullptr, kSource},
      {"media", required_argument, nullptr, kMedia},
      {"quality", required_argument, nullptr, kQuality},
      {"borderless", no_argument, nullptr, kBorderless},
      {"layout", required_argument, nullptr, kLayout},
      {"fill", no_argument, nullptr, kFill},
      {"fit", no_argument, nullptr, kFit},
      {"gutter", required_argument, nullptr, kGutter},
      {"margin", required_argument, nullptr, kMargin},
      {"landscape", no_argument, nullptr, kLandscape},
      {"no-auto-rotate", no_argument, nullptr, kNoAutoRotate},
      {"frame-lines", required_argument, nullptr, kFrameLines},
      {"color", required_argument, nullptr, kColor},
      {"colour", required_argument, nullptr, kColor},
      {"toning", required_argument, nullptr, kToning},
      {"dry-run", no_argument, nullptr, kDryRun},
      {"quiet", no_argument, nullptr, 'q'},
      {"json", no_argument, nullptr, kJson},
      {"engine", required_argument, nullptr, kEngine},
      {"catalog", required_argument, nullptr, kCatalog},
      {"timeout", required_argument, nullptr, kTimeout},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  // Exactly one placement is added because --fill, --fit and --no-auto-rotate all write
  // placements[0].
  options = PrintOptions();
  options.page.placements.push_back(Placement());
  bool gutterGiven = false;
  // opterr = 0 silences getopt's own messages so that error carries them instead. optind = 0 makes
  // glibc's getopt reinitialise, so a repeated call rescans argv.
  opterr = 0;
  optind = 0;
  for (;;) {
    // The leading ':' in the optstring makes a missing value return ':' rather than '?', so the
    // two cases get different messages below.
    const int c = getopt_long(argc, argv, ":d:n:qh", kLong, nullptr);
    if (c == -1) break;
    // argv[optind - 1] is the last argument getopt consumed, and it is empty when optind is out of
    // range.
    const std::string name = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    const auto bad = [&](const std::string& what) {
      error = name;
      error += ' ';
      error += what;
      return false;
    };
    // Options of print only are refused for printers, and the reverse.
    const bool printersOption = c == 'd' || c == kJson || c == kEngine || c == kCatalog ||
                                c == kTimeout || c == 'h' || c == ':' || c == '?';
    if (printers && !printersOption) return bad("is not an option of printers");
    if (!printers && c == kJson) return bad("is an option of printers, not of print");
    double number = 0;
    long integer = 0;
    switch (c) {
      case 'd': options.printer = optarg; break;
      case 'n':
        if (!ParseInteger(optarg, 1, 999, integer))
          return bad("needs a number of copies, 1 to 999");
        options.copies = static_cast<int>(integer);
        break;
      case kPaper: {
        options.paper = optarg;
        double w = 0;
        double h = 0;
        // A size is recorded only when the text parses as WxH, and paper keeps the text in every
        // case. SelectPrinterSettings tries the text as a paper name first and falls back to the
        // size.
        if (ParsePaperSize(options.paper, w, h)) {
          options.customWidth = w;
          options.customHeight = h;
        }
        break;
      }
      case kSource: options.source = optarg; break;
      case kMedia: options.media = optarg; break;
      case kQuality: options.quality = optarg; break;
      case kBorderless: options.borderless = true; break;
      case kLayout: {
        // Margin and gutter survive --layout, so "--gutter 3 --layout 2x2" keeps the 3 mm gutter.
        const double margin = options.page.layout.margin;
        const double gutter = options.page.layout.gutter;
        if (!ParseLayoutText(optarg, options.page.layout)) {
          return bad("needs single, RxC (such as 2x2) or contact[:COLUMNS]");
        }
        options.page.layout.margin = margin;
        options.page.layout.gutter = gutter;
        break;
      }
      case kFill: options.page.placements[0].fit = FitMode::kFill; break;
      case kFit: options.page.placements[0].fit = FitMode::kFit; break;
      case kGutter:
        if (!ParseNumber(optarg, 0, 500, number)) return bad("needs millimetres, 0 to 500");
        options.page.layout.gutter = MmToUnits(number);
        gutterGiven = true;
        break;
      case kMargin:
        if (!ParseNumber(optarg, 0, 500, number)) return bad("needs millimetres, 0 to 500");
        options.page.layout.margin = MmToUnits(number);
        break;
      case kLandscape: options.page.landscape = true; break;
      case kNoAutoRotate: options.page.placements[0].autoRotate = false; break;
      case kFrameLines:
        if (!ParseNumber(optarg, 0, 12.7, number)) return bad("needs millimetres, 0 to 12.7");
        // A thickness of 0 mm turns frame lines off, and the stored thickness is then 0.
        options.page.frameLines = number > 0;
        options.page.frameLineThickness = MmToUnits(number);
        break;
      case kColor:
        if (!ParseColorMode(optarg, options.page.color)) {
          return bad("needs color, managed, gray, toned, enhance or vivid");
        }
        break;
      case kToning:
        if (!ParseToning(optarg, options.page.toning)) return bad("needs X,Y, each -75 to 75");
        break;
      case kDryRun: options.dryRun = true; break;
      case 'q': options.quiet = true; break;
      case kJson: options.json = true; break;
      case kEngine: options.enginePath = optarg; break;
      case kCatalog: options.catalogFolder = optarg; break;
      case kTimeout:
        if (!ParseNumber(optarg, 1, 86400, number)) return bad("needs seconds, 1 to 86400");
        // Seconds become milliseconds, truncated toward zero: "1.5" gives 1500, and the maximum of
        // 86400 gives 86400000, which fits in an int.
        options.timeoutMs = static_cast<int>(number * 1000);
        break;
      // Returns at once, so any later options are not parsed and the photograph checks below are
      // skipped.
      case 'h': options.help = true; return true;
      case ':': error = name + " needs a value"; return false;
      default: error = "unknown option " + name; return false;
    }
  }
  // Runs after every option has been read, so a contact sheet forces fit mode even over --fill. It
  // also takes a 4 mm gutter unless --gutter appeared, whichever came first on the line.
  if (options.page.layout.kind == LayoutKind::kContactSheet) {
    options.page.placements[0].fit = FitMode::kFit;
    if (!gutterGiven) options.page.layout.gutter = MmToUnits(4);
  }
  // By default GNU getopt_long moves non-option arguments behind the options, so every remaining
  // argument from optind on is a photograph.
  for (int i = optind; i < argc; ++i) options.photos.emplace_back(argv[i]);
  if (printers && !options.photos.empty()) {
    error = "printers takes no photographs";
    return false;
  }
  if (!printers && options.photos.empty()) {
    error = "name at least one photograph to print";
    return false;
  }
  return true;
}

}  // namespace studio
