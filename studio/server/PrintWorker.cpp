/*
 * Runs one print at a time on a background thread and keeps a status that polling callers copy.
 * Start refuses while a print is running, joins the finished thread of the previous print, resets
 * the status with the next job number and launches PrintPages. PrintPages' progress callback
 * copies page, percent and phase into the status under mutex_ and returns the cancel flag. The
 * thread writes the final state when PrintPages returns. Cancel only sets the flag, and the
 * destructor sets it and then joins.
 */
#include "studio/server/PrintWorker.h"

namespace studio {

nlohmann::json PrintStatus::ToJson() const {
  return {{"state", state},     {"job", job},     {"page", page},       {"pages", pages},
          {"percent", percent}, {"phase", phase}, {"message", message}, {"code", code}};
}

PrintWorker::PrintWorker(EngineLink& engine) : engine_(engine) {}

PrintWorker::~PrintWorker() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

bool PrintWorker::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_.state == "running";
}

bool PrintWorker::Start(std::vector<PageToPrint> pages, const PrinterChoices& printer,
                        const std::string& vexFolder, int copies, const std::string& workFolder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_.state == "running") return false;
  // The previous thread has already written its final state. Joining it here is needed before
  // thread_ is reassigned, because assigning to a joinable std::thread terminates the program.
  if (thread_.joinable()) thread_.join();  // the last print has finished
  cancel_ = false;
  // The job number survives the status reset, so successive prints in one run are numbered 1, 2,
  // 3.
  const int job = status_.job + 1;
  status_ = PrintStatus();
  status_.job = job;
  status_.state = "running";
  status_.pages = static_cast<int>(pages.size());
  status_.message = "Printing...";
  // The lambda captures copies of the arguments, because the caller's references end with Start.
  // The thread's callbacks lock mutex_ and therefore wait until Start releases it.
  thread_ = std::thread([this, pages = std::move(pages), printer, vexFolder, copies, workFolder]() {
    const PrintOutcome outcome = PrintPages(engine_, pages, printer, vexFolder, copies, workFolder,
                                            [this](const PrintProgress& p) {
                                              std::lock_guard<std::mutex> progressLock(mutex_);
                                              status_.page = p.page;
                                              status_.percent = p.percent;
                                              // Once cancelling has been asked for, the phase
                                              // reads "cancelling" until PrintPages returns.
                                              status_.phase = cancel_ ? "cancelling" : p.phase;
                                              return cancel_.load();
                                            });
    std::lock_guard<std::mutex> endLock(mutex_);
    status_.state = outcome.ok ? "printed" : outcome.cancelled ? "cancelled" : "failed";
    status_.message = outcome.message;
    status_.code = outcome.code;
    status_.phase.clear();
    // Only a successful print forces percent to 100. A failed or cancelled print keeps the last
    // reported value.
    if (outcome.ok) status_.percent = 100;
  });
  return true;
}

void PrintWorker::Cancel() { cancel_ = true; }

PrintStatus PrintWorker::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

}  // namespace studio
