// The print spooler: the queues a user can print to, their drivers and printer
// data, and job submission. Two back ends stand behind this one interface:
// CUPS (libcups) and the folder spooler (queues described in queues.json of a
// folder; a printed job becomes a file in the queue's output folder).
//
// OpenSpooler() chooses the back end: QUILLOT_SPOOLER = "cups",
// "folder:PATH" or "ipp:URI" (one driverless printer); unset, CUPS when its scheduler answers
// within a short timeout, else the folder spooler in the user's data folder.
//
// No method throws; failures are false, an empty value or no object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct SpoolQueue {
  std::string name;         // queue name, as the user picks it
  std::string printerName;  // the name the queue reports for its printer
  std::string driverName;   // decides which printer model supports it
  std::string port;         // CUPS device URI, or "folder"
  bool isDefault = false;
  // Printer data values by name (CustomCFGTimeStamp in Unix seconds).
  std::map<std::string, int64_t> data;
  // Folder spooler: the folder a printed job goes to. Empty for CUPS.
  std::string outputFolder;
  // A driverless printer (IPP Everywhere): its capabilities come from the
  // printer itself at printerUri, and jobs carry IPP job attributes.
  bool driverless = false;
  std::string printerUri;
  // CUPS: whether the queue's printer makes the copies a job asks for
  // (printer-type). When it does not, the queue's filters make them; a
  // document the queue passes through unchanged is printed once.
  bool printerMakesCopies = true;
};

// What a spool job's PWG raster must be, when the destination says so: the
// resolutions and raster types (PWG keywords such as "srgb_8", "sgray_8",
// "srgb_16", "adobe-rgb_16") it accepts. Empty lists: anything.
struct RasterConstraints {
  std::vector<std::pair<int32_t, int32_t>> resolutions;
  std::vector<std::string> types;
  // The destination prints one copy of the document it receives: a job's
  // copies travel as repeated pages of the document, and the job asks for
  // one copy.
  bool copiesInDocument = false;
  bool Accepts(const std::string& type) const;
  bool AcceptsResolution(int32_t x, int32_t y) const;
};

// Why a spooler call failed, for the error reason; connection is true when
// the printer or scheduler could not be reached at all.
struct SpoolFailure {
  std::string reason;
  bool connection = false;
};

// Job options taken from the driver's DEVMODE.
struct SpoolJobOptions {
  std::string documentName;  // the job's title (no folder part)
  int copies = 1;
  int paperWidthTenthMm = 0;  // media size in 0.1 mm
  int paperHeightTenthMm = 0;
  std::string mediaType;     // driver media name, may be empty
  std::string printQuality;  // "draft", "normal" or "high"; may be empty
  bool borderless = false;   // zero margins
  // IPP print-color-mode of the job: "color", or "monochrome" for a page
  // printed in gray.
  std::string colorMode = "color";
  std::string documentFormat = "image/pwg-raster";
  std::string mediaSource;  // driver paper source name, may be empty
  // Polled while a driverless job is followed to its end at the printer
  // (Finish): true cancels it there. Optional.
  std::function<bool()> cancelled;
  // Progress of the printer's job, 0-100 (impressions completed). Optional.
  std::function<void(int)> progress;
};

// One job in the making. Bytes are streamed with Write; Finish hands the
// document to the spooler; Cancel (or destruction without Finish) drops it
// and leaves nothing behind.
class SpoolJob {
 public:
  virtual ~SpoolJob() = default;
  virtual bool Write(const void* data, size_t size) = 0;
  virtual bool Finish() = 0;
  virtual void Cancel() = 0;
  virtual int JobId() const = 0;
  // Why Write or Finish failed; empty when nothing failed or nothing is known.
  virtual SpoolFailure Failure() const { return {}; }
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  // The queues in the spooler's order; false when they cannot be listed.
  virtual bool EnumerateQueues(std::vector<SpoolQueue>& queues) = 0;
  virtual std::optional<SpoolQueue> FindQueue(const std::string& name) = 0;
  virtual std::optional<std::string> DefaultQueueName() = 0;
  virtual std::unique_ptr<SpoolJob> StartJob(const std::string& queueName,
                                             const SpoolJobOptions& options) = 0;
  // "cups", "folder" or "ipp".
  virtual const char* Kind() const = 0;
  // What the queue's printer accepts as raster (driverless printers only;
  // otherwise empty lists).
  virtual RasterConstraints RasterFor(const std::string& queueName);
  // The back end itself, when this spooler wraps one.
  virtual Spooler& Backend() { return *this; }
  // Why the last StartJob failed.
  const SpoolFailure& LastFailure() const { return lastFailure_; }

 protected:
  SpoolFailure lastFailure_;
};

std::unique_ptr<Spooler> OpenSpooler();
// The two back ends by name, for tools and tests.
std::unique_ptr<Spooler> OpenFolderSpooler(const std::string& folder);
std::unique_ptr<Spooler> OpenCupsSpooler();
// One driverless printer named by its ipp:// or ipps:// URI.
std::unique_ptr<Spooler> OpenIppSpooler(const std::string& printerUri);
// Whether a CUPS scheduler answers within timeoutMs.
bool CupsSchedulerAnswers(int timeoutMs);
// The folder spooler's folder when QUILLOT_SPOOLER is unset and no
// scheduler answers: $XDG_DATA_HOME/quillot/spooler (~/.local/share/...).
std::string DefaultFolderSpoolerPath();

// Printer data value name of the custom configuration time stamp.
inline constexpr char kCustomConfigTimeStamp[] = "CustomCFGTimeStamp";

}  // namespace platform
