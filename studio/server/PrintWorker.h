// Prints an album in the background for the studio's server, one print at
// a time, with a status the browser polls and a cancellation it can ask
// for.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/session/EngineLink.h"
#include "studio/session/PagePrinter.h"
#include "studio/session/PrinterCatalog.h"

namespace studio {

struct PrintStatus {
  std::string state = "idle";  // idle, running, printed, failed, cancelled
  int job = 0;                 // counts the prints of this run
  int page = 0;
  int pages = 0;
  double percent = 0;
  std::string phase;
  std::string message;  // the result in words
  uint32_t code = 0;    // the engine's result code of a failure

  nlohmann::json ToJson() const;
};

class PrintWorker {
 public:
  explicit PrintWorker(EngineLink& engine);
  // Cancels a running print and waits for it.
  ~PrintWorker();
  PrintWorker(const PrintWorker&) = delete;
  PrintWorker& operator=(const PrintWorker&) = delete;

  // False (a print is running) or true once the print has started.
  bool Start(std::vector<PageToPrint> pages, const PrinterChoices& printer,
             const std::string& vexFolder, int copies, const std::string& workFolder);
  void Cancel();
  PrintStatus Status() const;
  bool Running() const;

 private:
  EngineLink& engine_;
  mutable std::mutex mutex_;
  PrintStatus status_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace studio
