// The command line of `quillot-cli print` and `quillot-cli printers`.
// Printer, copies and option names follow lp where they fit (-d, -n).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "studio/compose/Intent.h"

namespace studio {

struct PrintOptions {
  std::vector<std::string> photos;
  std::string printer;  // -d/--printer: queue or printer name; empty = default
  std::string paper;    // a paper's name, or WxH with mm (default) or in
  std::optional<double> customWidth, customHeight;  // page units, from paper
  std::string source;
  std::string media;
  std::string quality;
  bool borderless = false;
  int copies = 1;
  PageIntent page;      // layout, fit (first placement), colour, frame lines
  bool dryRun = false;  // compose and show the page documents, print nothing
  bool quiet = false;
  bool json = false;  // printers: JSON for scripts
  std::string enginePath;
  std::string catalogFolder;  // the driver-data cache (default: the user's cache folder)
  int timeoutMs = 120000;
  bool help = false;
};

// Parses the subcommand's arguments (argv[0] is its name). False with a
// message on a usage error. printers = true for the printers subcommand.
bool ParsePrintOptions(int argc, char** argv, bool printers, PrintOptions& options,
                       std::string& error);

const char* PrintUsage();
const char* PrintersUsage();

// "100x150", "100x150mm", "4x6in", "4.5x6in" to page units; false otherwise.
bool ParsePaperSize(const std::string& text, double& width, double& height);

// "single", "RxC" ("2x2"), "contact" or "contact:COLUMNS" into a layout.
bool ParseLayoutText(const std::string& text, Layout& layout);

}  // namespace studio
