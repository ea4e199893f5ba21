// quillot-cli printers: every printer with its papers, sources, media,
// qualities, borderless support and colour modes, for people on standard
// output or as one JSON document (--json).
#include <iostream>

#include "studio/cli/PrintOptions.h"
#include "studio/cli/PrinterSelection.h"
#include "studio/cli/StudioCommands.h"
#include "studio/compose/Units.h"
#include "studio/session/EngineLink.h"
#include "studio/session/PrinterCatalog.h"
#include "studio/session/WorkFolder.h"

namespace studio {
namespace {

// Each choice becomes {"id", "name", "current"}, where current is true for the choice whose id
// equals current.
nlohmann::json ListJson(const std::vector<Choice>& list, int current) {
  nlohmann::json out = nlohmann::json::array();
  for (const Choice& c : list) {
    out.push_back({{"id", c.id}, {"name", c.name}, {"current", c.id == current}});
  }
  return out;
}

nlohmann::json ModesJson(const ColorModeSupport& m) {
  nlohmann::json out = nlohmann::json::array();
  // Modes are listed in this fixed order, keeping only those Offers accepts, by their
  // ColorModeName.
  for (ColorMode mode : {ColorMode::kColor, ColorMode::kManaged, ColorMode::kGray,
                         ColorMode::kToned, ColorMode::kEnhance, ColorMode::kVivid}) {
    if (m.Offers(mode)) out.push_back(ColorModeName(mode));
  }
  return out;
}

// paperMm gives the page size in millimetres, with margins in the order left, top, right, bottom.
nlohmann::json PrinterJson(const PrinterChoices& c, bool isDefault) {
  const PaperSetup& s = c.setup;
  return {{"name", c.printer},
          {"queue", c.queue},
          {"model", c.model},
          {"default", isDefault},
          {"papers", ListJson(c.paperList, c.paper)},
          {"sources", ListJson(c.sourceList, c.source)},
          {"media", ListJson(c.mediaList, c.media)},
          {"qualities", ListJson(c.qualityList, c.quality)},
          {"borderless", c.borderlessPossible},
          {"roll", s.roll},
          {"colorModes", ModesJson(s.modes)},
          {"paperMm",
           {{"width", UnitsToMm(s.width)},
            {"height", UnitsToMm(s.height)},
            {"margins",
             {UnitsToMm(s.marginLeft), UnitsToMm(s.marginTop), UnitsToMm(s.marginRight),
              UnitsToMm(s.marginBottom)}}}}};
}

// Writes the label and then the names separated by commas, marking the current one with '*', as in
// "  papers:    A4*, Letter".
void PrintList(std::ostream& out, const char* label, const nlohmann::json& list) {
  out << "  " << label;
  bool first = true;
  for (const auto& e : list) {
    out << (first ? " " : ", ") << e["name"].get<std::string>()
        << (e["current"].get<bool>() ? "*" : "");
    first = false;
  }
  out << '\n';
}

// The text output is read back from the JSON, so the text and --json listings carry the same data.
void PrintText(std::ostream& out, const nlohmann::json& printer) {
  out << printer["name"].get<std::string>() << (printer["default"].get<bool>() ? " (default)" : "")
      << " - " << printer["model"].get<std::string>() << '\n';
  PrintList(out, "papers:   ", printer["papers"]);
  PrintList(out, "sources:  ", printer["sources"]);
  PrintList(out, "media:    ", printer["media"]);
  PrintList(out, "qualities:", printer["qualities"]);
  out << "  borderless: " << (printer["borderless"].get<bool>() ? "yes" : "no")
      << "; colour modes:";
  for (const auto& m : printer["colorModes"]) out << ' ' << m.get<std::string>();
  out << '\n';
}

}  // namespace

// Parses the options, starts the engine, resolves the current printer, then resolves each listed
// queue and writes it as text or JSON. It returns one of the kPrint* exit codes.
int RunPrintersCommand(int argc, char** argv) {
  PrintOptions options;
  std::string error;
  if (!ParsePrintOptions(argc, argv, /*printers=*/true, options, error)) {
    std::cerr << "quillot-cli printers: " << error << "\n" << PrintersUsage();
    return kPrintUsage;
  }
  if (options.help) {
    std::cout << PrintersUsage();
    return kPrintOk;
  }
  const auto fail = [](const std::string& message) {
    std::cerr << "quillot-cli printers: " << message << '\n';
    return kPrintFailed;
  };
  const WorkFolder work("quillot-printers");
  const std::string catalogFolder =
      options.catalogFolder.empty() ? UserCacheFolder("catalog") : options.catalogFolder;
  // A failed work folder and a failed catalogue folder share one message.
  if (work.Path().empty() || catalogFolder.empty()) return fail("cannot make a work folder");
  EngineLink::Options engineOptions;
  engineOptions.enginePath = options.enginePath;
  engineOptions.timeoutMs = options.timeoutMs;
  EngineLink engine(engineOptions);
  if (!engine.Start(error)) return fail(error);
  PrinterCatalog catalog(engine, catalogFolder, work.Path() + "/settings.json");
  PrinterChoices first;
  // The queue that an empty request resolves to is the one marked default, and the same call
  // supplies the printer list.
  if (!catalog.Resolve({}, first, error)) return fail(error);
  const std::string defaultQueue = first.queue;

  std::vector<std::string> queues;
  // -d narrows the listing to one printer, matched by queue or shown name as in print.
  if (!options.printer.empty()) {
    const auto queue = FindPrinterQueue(first.printers, options.printer);
    if (!queue) return fail("there is no printer '" + options.printer + "'");
    queues.push_back(*queue);
  } else {
    for (const PrinterEntry& p : first.printers) queues.push_back(p.queue);
  }
  nlohmann::json printers = nlohmann::json::array();
  for (const std::string& queue : queues) {
    PrinterChoices choices;
    SettingsRequest request;
    request.queue = queue;
    // One printer that fails to resolve stops the whole listing, before anything is written to
    // standard output.
    if (!catalog.Resolve(request, choices, error)) {
      std::string message = queue;
      message += ": ";
      message += error;
      return fail(message);
    }
    printers.push_back(PrinterJson(choices, queue == defaultQueue));
  }
  if (options.json) {
    // The JSON form is a single object, {"printers": [...]}, indented by 2.
    std::cout << nlohmann::json({{"printers", printers}}).dump(2) << '\n';
  } else {
    for (const auto& p : printers) PrintText(std::cout, p);
  }
  return kPrintOk;
}

}  // namespace studio
