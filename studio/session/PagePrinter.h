// Prints composed pages, one PrintPage job per page, on the printer and
// settings the catalogue resolved, with progress over all pages and
// cancellation. Page documents are written into a work folder for the
// job's time and removed afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/session/EngineLink.h"
#include "studio/session/PrinterCatalog.h"

namespace studio {

struct PageToPrint {
  nlohmann::json document;  // the composer's page document
  int colorType = 0;
};

struct PrintProgress {
  int page = 0;  // 1-based page being printed
  int pages = 0;
  double percent = 0;  // over all pages
  int messageId = 0;   // the engine's phase
  std::string phase;   // the same in words
};

struct PrintOutcome {
  bool ok = false;         // every page was printed
  bool cancelled = false;  // stopped at a person's request
  int pagesPrinted = 0;
  uint32_t code = 0;    // the failing job's result code
  std::string message;  // the result in words
};

// onProgress is called after every poll; returning true cancels the page
// being printed and the pages after it.
PrintOutcome PrintPages(EngineLink& engine, const std::vector<PageToPrint>& pages,
                        const PrinterChoices& printer, const std::string& vexFolder, int copies,
                        const std::string& workFolder,
                        const std::function<bool(const PrintProgress&)>& onProgress);

}  // namespace studio
