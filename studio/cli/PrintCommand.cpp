// quillot-cli print: photographs to a print in one command. The printer's
// settings are resolved by name, the photographs imported through the
// engine, the pages composed and printed with a progress bar; Ctrl-C
// cancels.
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <iostream>

#include "studio/cli/PrintOptions.h"
#include "studio/cli/PrinterSelection.h"
#include "studio/cli/StudioCommands.h"
#include "studio/compose/PageComposer.h"
#include "studio/session/EngineLink.h"
#include "studio/session/PagePrinter.h"
#include "studio/session/PhotoImport.h"
#include "studio/session/PrinterCatalog.h"
#include "studio/session/WorkFolder.h"
#include "tools/cli/ProgressBar.h"

namespace studio {
namespace {

// Only OnPrintInterrupt sets this flag, and ImportAll and the print progress callback poll it.
// volatile sig_atomic_t lets a write from a signal handler be seen by that ordinary code.
volatile std::sig_atomic_t g_interrupted = 0;

// Uses C linkage because it is handed to sigaction, and it does nothing but set the flag.
extern "C" void OnPrintInterrupt(int) { g_interrupted = 1; }

// The first Ctrl-C asks the print to cancel; the handler resets itself, so
// a second one ends the program the usual way.
class InterruptGuard {
 public:
  InterruptGuard() {
    // Clears a flag left by an earlier guard, so an old Ctrl-C cannot cancel this print.
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnPrintInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    // The old disposition is saved in previous_, and installed_ lets the destructor restore it
    // only if this call succeeded.
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
  }
  ~InterruptGuard() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Writes the message to standard error under the subcommand's name and returns kPrintFailed, so a
// caller can simply return Fail(...).
int Fail(const std::string& message) {
  std::cerr << "quillot-cli print: " << message << '\n';
  return kPrintFailed;
}

// Imports the photographs in command-line order, each into its own folder photo-<i> under the work
// folder, appending each PhotoInfo to photos. It stops at the first failure or pending Ctrl-C,
// with error set and photos holding only those already imported.
bool ImportAll(EngineLink& engine, const PrintOptions& options, const std::string& work,
               std::vector<PhotoInfo>& photos, std::string& error) {
  namespace fs = std::filesystem;
  const size_t count = options.photos.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& source = options.photos[i];
    // The flag is checked before each photograph, so a cancel takes effect between imports and
    // never inside one.
    if (g_interrupted != 0) {
      error = "cancelled while importing";
      return false;
    }
    if (!options.quiet) {
      std::cerr << "importing " << (i + 1) << "/" << count << ": " << source << '\n';
    }
    const std::string folder = (fs::path(work) / ("photo-" + std::to_string(i))).string();
    std::error_code ec;
    fs::create_directory(folder, ec);
    ImportedPhoto photo;
    if (ec || !ImportPhoto(engine, fs::absolute(source, ec).string(), folder, kImportSize, photo,
                           error)) {
      // An empty error is taken as the folder step having failed, since ImportPhoto is then never
      // called. The result reads "<source>: <reason>".
      std::string why = error.empty() ? "cannot make a folder for it" : error;
      error = source;
      error += ": ";
      error += why;
      return false;
    }
    photos.push_back(photo.info);
  }
  return true;
}

}  // namespace

int RunPrintCommand(int argc, char** argv) {
  PrintOptions options;
  std::string error;
  if (!ParsePrintOptions(argc, argv, /*printers=*/false, options, error)) {
    std::cerr << "quillot-cli print: " << error << "\n(quillot-cli print --help for the options)\n";
    return kPrintUsage;
  }
  if (options.help) {
    std::cout << PrintUsage();
    return kPrintOk;
  }
  // Every photograph is checked before the engine starts, so a mistyped path fails with nothing
  // launched.
  for (const std::string& photo : options.photos) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(photo, ec)) {
      return Fail("cannot print '" + photo + "': not a readable file");
    }
  }
  const WorkFolder work("quillot-print");
  if (work.Path().empty()) return Fail("cannot make a work folder in $TMPDIR");
  const std::string catalogFolder =
      options.catalogFolder.empty() ? UserCacheFolder("catalog") : options.catalogFolder;
  if (catalogFolder.empty()) return Fail("cannot make the catalogue folder; use --catalog DIR");

  EngineLink::Options engineOptions;
  engineOptions.enginePath = options.enginePath;
  engineOptions.timeoutMs = options.timeoutMs;
  EngineLink engine(engineOptions);
  if (!engine.Start(error)) return Fail(error);
  // The guard is installed after the engine has started, so a Ctrl-C during start-up still ends
  // the program. Its destructor puts the previous handler back when RunPrintCommand returns.
  InterruptGuard interrupts;

  PrinterCatalog catalog(engine, catalogFolder, work.Path() + "/settings.json");
  PrinterChoices printer;
  if (!SelectPrinterSettings(catalog, options, printer, error)) return Fail(error);

  // The layout and colour mode are checked before any photograph is read.
  PageIntent empty = options.page;
  // Composing with no placements and no photographs tests the layout and colour mode against the
  // printer's paper setup before any import. The probe page itself is thrown away.
  empty.placements.clear();
  ComposedPage probe;
  if (!ComposePage(empty, {}, printer.setup, probe, error)) return Fail(error);

  std::vector<PhotoInfo> photos;
  if (!ImportAll(engine, options, work.Path(), photos, error)) {
    // If Ctrl-C is pending, an import failure returns kPrintCancelled without an error message.
    return g_interrupted != 0 ? kPrintCancelled : Fail(error);
  }
  std::vector<PageIntent> intents;
  if (!PagesForPhotos(options.page, static_cast<int>(photos.size()), printer.setup, intents,
                      error)) {
    return Fail(error);
  }
  std::vector<PageToPrint> pages;
  for (size_t i = 0; i < intents.size(); ++i) {
    ComposedPage composed;
    if (!ComposePage(intents[i], photos, printer.setup, composed, error)) {
      // The page number is prefixed only when there are several pages, as in "page 2: ...".
      return Fail(intents.size() > 1 ? "page " + std::to_string(i + 1) + ": " + error : error);
    }
    for (const std::string& note : composed.notes) {
      if (!options.quiet) std::cerr << "note: " << note << '\n';
    }
    pages.push_back({composed.document, composed.colorType});
  }

  // A dry run writes {"settings": ..., "pages": [...]} to standard output, indented by 2, and
  // prints nothing.
  if (options.dryRun) {
    nlohmann::json out = {{"settings", printer.current}, {"pages", nlohmann::json::array()}};
    for (const PageToPrint& p : pages) out["pages"].push_back(p.document);
    std::cout << out.dump(2) << '\n';
    return kPrintOk;
  }

  cli::ProgressBar bar;
  bool cancelling = false;
  int shownPage = 0;
  const PrintOutcome outcome =
      PrintPages(engine, pages, printer, catalog.VexFolder(), options.copies, work.Path(),
                 [&](const PrintProgress& p) {
                   // cancelling never resets, so the notice appears once and every later call
                   // keeps returning true, which asks PrintPages to cancel.
                   if (g_interrupted != 0 && !cancelling) {
                     cancelling = true;
                     bar.Clear();
                     std::cerr << "quillot-cli print: cancelling (Ctrl-C again to quit at once)\n";
                   }
                   // A page line is written only when the page number changes, and the bar is
                   // cleared first so the line does not run into it.
                   if (!options.quiet && p.page != shownPage) {
                     shownPage = p.page;
                     bar.Clear();
                     std::cerr << "printing page " << p.page << "/" << p.pages << '\n';
                   }
                   if (!options.quiet) bar.Show(p.percent, p.messageId, cancelling);
                   return cancelling;
                 });
  // The bar is cleared before any final message so the text starts on a clean line.
  bar.Clear();
  if (outcome.cancelled) {
    std::cerr << "quillot-cli print: " << outcome.message << '\n';
    return kPrintCancelled;
  }
  if (!outcome.ok) return Fail(outcome.message);
  if (!options.quiet) std::cout << outcome.message << '\n';
  return kPrintOk;
}

}  // namespace studio
