/*
 * Prints pages one after another, each as its own PrintPage job run to its end through
 * RunEngineJob. For each page, the document is written to a uniquely named file. The printer's
 * current settings are copied and given the copy count and that page's colour type. Each poll's
 * progress is scaled into progress over all pages. The first failure, refusal or cancellation ends
 * the loop with a message in words, and the page file is removed after each job, whatever its
 * result.
 */
#include "studio/session/PagePrinter.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "engine/core/JsonKeys.h"
#include "studio/session/EngineJob.h"
#include "studio/session/ResultText.h"
#include "tools/cli/ProgressBar.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

// Writes text to path through a temporary name in the same folder.
bool WriteAtomically(const std::string& path, const std::string& text) {
  // The temporary file sits beside path, so the rename stays within one folder. A failed write or
  // rename removes the temporary and leaves path untouched.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

std::string UniquePagePath(const std::string& folder, int page) {
  // The counter is shared by all calls in the process, so two prints into the same work folder get
  // different names.
  static std::atomic<unsigned> counter{0};
  return (fs::path(folder) / ("print-" + std::to_string(counter.fetch_add(1)) + "-page" +
                              std::to_string(page) + ".json"))
      .string();
}

}  // namespace

PrintOutcome PrintPages(EngineLink& engine, const std::vector<PageToPrint>& pages,
                        const PrinterChoices& printer, const std::string& vexFolder, int copies,
                        const std::string& workFolder,
                        const std::function<bool(const PrintProgress&)>& onProgress) {
  PrintOutcome outcome;
  if (pages.empty()) {
    outcome.message = "There is nothing to print.";
    return outcome;
  }
  // Arguments are checked before any page file is written or job is started.
  if (copies < 1 || copies > 999) {
    outcome.message = "The number of copies must be 1 to 999.";
    return outcome;
  }
  const int count = static_cast<int>(pages.size());
  // Once set, this stays true for the rest of the print and is returned on every later poll,
  // whatever onProgress returns then.
  bool cancelRequested = false;
  for (int i = 0; i < count; ++i) {
    const std::string pagePath = UniquePagePath(workFolder, i + 1);
    if (!WriteAtomically(pagePath, pages[static_cast<size_t>(i)].document.dump())) {
      outcome.message = "The page could not be written to " + workFolder + ".";
      return outcome;
    }
    nlohmann::json set = printer.current;
    set[JKEY_PRINTER_COPIES] = copies;
    set[JKEY_PAGE_COLOR_TYPE] = pages[static_cast<size_t>(i)].colorType;
    const nlohmann::json request = {{JKEY_PAGE_JSON_PATH, pagePath},
                                    {JKEY_PRINTER_VEX_FOLDER, vexFolder},
                                    {JKEY_PRINTER_CURRENTSET, set}};
    JobSettings settings;
    settings.intervalMs = 50;
    settings.onProgress = [&](const JobProgress& p) {
      PrintProgress progress;
      progress.page = i + 1;
      progress.pages = count;
      // Each page takes an equal share of the total. On page 2 of 4 at 50%, the result is (1*100 +
      // 50)/4 = 37.5%.
      progress.percent = (i * 100.0 + p.percent) / count;
      progress.messageId = p.messageId;
      progress.phase = cli::ProgressBar::PhaseText(p.messageId);
      if (onProgress && onProgress(progress)) cancelRequested = true;
      return cancelRequested;
    };
    const JobResult job = RunEngineJob(engine, "PrintPage", request, settings);
    std::error_code ec;
    // The file is removed before the result is examined, so it goes on every path out of this
    // iteration.
    fs::remove(pagePath, ec);
    // Messages get a page prefix only when more than one page is printed.
    const std::string which = count > 1 ? "Page " + std::to_string(i + 1) + ": " : "";
    switch (job.state) {
      case JobState::kFinished:
        // A cancelled job counts as cancelled even with code 0. pagesPrinted covers only the pages
        // finished before this one.
        if (job.cancelled) {
          // The engine ends a cancelled job with no error code. A page it had
          // already handed to the spooler before it saw the request prints.
          outcome.cancelled = true;
          outcome.message = "The print was cancelled; " + std::to_string(outcome.pagesPrinted) +
                            " of " + std::to_string(count) +
                            " page(s) had been sent to the printer before.";
          return outcome;
        }
        if (job.code != 0) {
          outcome.code = job.code;
          outcome.message = which + DescribeResult(job.code, ResultContext::kPrint);
          return outcome;
        }
        break;
      case JobState::kBusy:
        // A busy engine is reported with the busy code 0x1000 (4096), not with whatever code the
        // start returned.
        outcome.code = 0x1000;
        outcome.message = which + DescribeResult(0x1000, ResultContext::kPrint);
        return outcome;
      case JobState::kNotStarted:
        outcome.code = job.code;
        outcome.message = which + DescribeResult(job.code, ResultContext::kPrint);
        return outcome;
      case JobState::kLost:
      // These states carry no result code, so outcome.code stays 0.
      case JobState::kStalled:
        outcome.message = which + "The print stopped: " + job.failure + ".";
        return outcome;
    }
    // This is reached only for a page that finished with code 0 and was not cancelled.
    ++outcome.pagesPrinted;
  }
  outcome.ok = true;
  // For example, 2 pages with 3 copies each give "Printed 2 pages, 3 copies each on " followed by
  // the printer's name.
  outcome.message = "Printed " + std::to_string(count) + (count == 1 ? " page" : " pages") +
                    (copies > 1 ? ", " + std::to_string(copies) + " copies each" : "") + " on " +
                    printer.printer + ".";
  return outcome;
}

}  // namespace studio
