#include "platform/spooler/CupsSpooler.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/spooler/IppClient.h"
#include "platform/spooler/IppConnection.h"
#include "platform/spooler/IppSpooler.h"

namespace platform {
namespace {

// printer-config-change-time of one queue (Unix seconds), absent when the
// scheduler does not report it.
std::optional<int64_t> ConfigChangeTime(const std::string& name) {
  ipp::Message request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                   "/printers/%s", name.c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-config-change-time");
  // cupsDoRequest frees the request.
  const ipp::Message response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
  std::optional<int64_t> value;
  if (response) {
    if (ipp_attribute_t* a =
            ippFindAttribute(response.get(), "printer-config-change-time", IPP_TAG_INTEGER))
      value = ippGetInteger(a, 0);
  }
  return value;
}

// The make-and-model CUPS reports for a queue is the PPD's nickname; a PPD
// made from the printer's own IPP attributes says so there.
bool IsDriverlessModel(const std::string& makeAndModel) {
  return makeAndModel.find("IPP Everywhere") != std::string::npos ||
         makeAndModel.find("driverless") != std::string::npos;
}

SpoolQueue QueueOf(const cups_dest_t& dest) {
  SpoolQueue q;
  q.name = dest.name ? dest.name : "";
  q.printerName = q.name;
  const char* model = cupsGetOption("printer-make-and-model", dest.num_options, dest.options);
  q.driverName = model ? model : "";
  const char* uri = cupsGetOption("device-uri", dest.num_options, dest.options);
  q.port = uri ? uri : "";
  q.isDefault = dest.is_default != 0;
  if (const char* type = cupsGetOption("printer-type", dest.num_options, dest.options))
    q.printerMakesCopies = (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_COPIES) != 0;
  if (std::optional<int64_t> t = ConfigChangeTime(q.name)) q.data[kCustomConfigTimeStamp] = *t;
  if (IsDriverlessModel(q.driverName) && IsIppUri(q.port)) {
    // The printer describes itself; the queue's PPD model name says
    // nothing (some libcups versions write "Printer" for every printer).
    q.driverless = true;
    q.printerUri = q.port;
    q.driverName = DriverlessModelName(q.printerUri);
  }
  return q;
}

class CupsSpoolJob final : public SpoolJob {
 public:
  CupsSpoolJob(cups_dest_t* dest, cups_dinfo_t* info, int jobId)
      : dest_(dest), info_(info), jobId_(jobId) {}
  ~CupsSpoolJob() override {
    Cancel();
    cupsFreeDestInfo(info_);
    cupsFreeDests(1, dest_);
  }
  bool Write(const void* data, size_t size) override {
    if (state_ != kOpen) return false;
    if (size == 0) return true;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size) !=
        HTTP_STATUS_CONTINUE) {
      failed_ = true;
      return false;
    }
    return true;
  }
  bool Finish() override {
    if (state_ != kOpen) return false;
    const ipp_status_t status = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_, info_);
    if (failed_ || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, jobId_);
      state_ = kDone;
      return false;
    }
    state_ = kDone;
    return true;
  }
  void Cancel() override {
    if (state_ != kOpen) return;
    // End the open document request before cancelling the job.
    cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_, info_);
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, jobId_);
    state_ = kDone;
  }
  int JobId() const override { return jobId_; }

 private:
  enum State { kOpen, kDone };
  cups_dest_t* dest_;
  cups_dinfo_t* info_;
  int jobId_;
  State state_ = kOpen;
  bool failed_ = false;
};

}  // namespace

bool CupsSpooler::EnumerateQueues(std::vector<SpoolQueue>& queues) {
  queues.clear();
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  const auto freeDests = [count](cups_dest_t* list) { cupsFreeDests(count, list); };
  const std::unique_ptr<cups_dest_t, decltype(freeDests)> owned(dests, freeDests);
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return false;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance != nullptr) continue;  // instances share their queue
    queues.push_back(QueueOf(dests[i]));
  }
  return true;
}

std::optional<SpoolQueue> CupsSpooler::FindQueue(const std::string& name) {
  if (name.empty()) return std::nullopt;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (!dest) return std::nullopt;
  const auto freeDest = [](cups_dest_t* one) { cupsFreeDests(1, one); };
  const std::unique_ptr<cups_dest_t, decltype(freeDest)> owned(dest, freeDest);
  return QueueOf(*dest);
}

std::optional<std::string> CupsSpooler::DefaultQueueName() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return std::nullopt;
  std::optional<std::string> name;
  if (dest->name) name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

namespace {

// Options of a job for a queue of a printer model: the driver's settings.
int AddDriverOptions(const SpoolJobOptions& options, int num, cups_option_t** optsOut) {
  cups_option_t*& opts = *optsOut;
  num = cupsAddIntegerOption("copies", options.copies > 0 ? options.copies : 1, num, &opts);
  if (options.paperWidthTenthMm > 0 && options.paperHeightTenthMm > 0) {
    // media-col sizes are in 1/100 mm.
    std::string col = "{media-size={x-dimension=" + std::to_string(options.paperWidthTenthMm * 10) +
                      " y-dimension=" + std::to_string(options.paperHeightTenthMm * 10) + "}";
    if (options.borderless)
      col += " media-bottom-margin=0 media-left-margin=0 media-right-margin=0 media-top-margin=0";
    if (!options.mediaType.empty()) col += " media-type='" + options.mediaType + "'";
    col += "}";
    num = cupsAddOption("media-col", col.c_str(), num, &opts);
  }
  if (options.printQuality == "draft")
    num = cupsAddOption("print-quality", "3", num, &opts);
  else if (options.printQuality == "normal")
    num = cupsAddOption("print-quality", "4", num, &opts);
  else if (options.printQuality == "high")
    num = cupsAddOption("print-quality", "5", num, &opts);
  // The pages arrive colour-managed for the printer's profile; a gray page
  // asks for gray printing.
  const char* colorMode = options.colorMode == "monochrome" ? "monochrome" : "color";
  num = cupsAddOption("print-color-mode", colorMode, num, &opts);
  num = cupsAddOption("cm-calibration", "calibrate", num, &opts);
  return num;
}

// Options of a job for a driverless queue, from the printer's own lists.
bool DriverlessOptions(const std::string& printerUri, const SpoolJobOptions& options, int& num,
                       cups_option_t** opts, SpoolFailure& failure) {
  std::optional<DriverlessPrinter> printer = RecentDriverlessPrinter(printerUri, failure);
  std::string reason;
  if (!printer || !CheckDriverlessPrinter(*printer, reason)) {
    if (printer) failure = {"the printer at " + printerUri + " cannot be used: " + reason, false};
    return false;
  }
  DriverlessJobAttributes a;
  if (!ResolveJobAttributes(*printer, options.paperWidthTenthMm, options.paperHeightTenthMm,
                            options.borderless, options.mediaType, options.mediaSource,
                            options.printQuality, options.colorMode, options.copies, a, reason)) {
    failure = {"the printer at " + printerUri + " refuses the job: " + reason, false};
    return false;
  }
  num = cupsAddOption("media-col", a.MediaColOption().c_str(), num, opts);
  if (a.quality != 0) num = cupsAddIntegerOption("print-quality", a.quality, num, opts);
  num = cupsAddOption("print-color-mode", a.colorMode.c_str(), num, opts);
  num = cupsAddIntegerOption("copies", a.copies, num, opts);
  return true;
}

}  // namespace

std::unique_ptr<SpoolJob> CupsSpooler::StartJob(const std::string& queueName,
                                                const SpoolJobOptions& options) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queueName.c_str(), nullptr);
  if (!dest) {
    lastFailure_ = {"no CUPS queue " + queueName + ": " + cupsLastErrorString(), true};
    return nullptr;
  }
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (!info) {
    lastFailure_ = {"cannot read the CUPS queue " + queueName + ": " + cupsLastErrorString(), true};
    cupsFreeDests(1, dest);
    return nullptr;
  }
  int num = 0;
  cups_option_t* opts = nullptr;
  const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
  const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
  if (uri && model && IsDriverlessModel(model) && IsIppUri(uri)) {
    // A driverless queue: the job attributes the printer lists, as CUPS
    // names them; the document passes through unchanged.
    if (!DriverlessOptions(uri, options, num, &opts, lastFailure_)) {
      cupsFreeOptions(num, opts);
      cupsFreeDestInfo(info);
      cupsFreeDests(1, dest);
      return nullptr;
    }
  } else {
    num = AddDriverOptions(options, num, &opts);
  }

  int jobId = 0;
  const std::string title = options.documentName.empty() ? "Quillot" : options.documentName;
  std::unique_ptr<SpoolJob> job;
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &jobId, title.c_str(), num, opts) <=
          IPP_STATUS_OK_EVENTS_COMPLETE &&
      jobId > 0) {
    const char* format =
        options.documentFormat.empty() ? "image/pwg-raster" : options.documentFormat.c_str();
    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, jobId, title.c_str(), format, 0,
                              nullptr, 1) == HTTP_STATUS_CONTINUE) {
      job = std::make_unique<CupsSpoolJob>(dest, info, jobId);
      dest = nullptr;
      info = nullptr;
    } else {
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
    }
  }
  cupsFreeOptions(num, opts);
  if (info) cupsFreeDestInfo(info);
  if (dest) cupsFreeDests(1, dest);
  return job;
}

RasterConstraints CupsSpooler::RasterFor(const std::string& queueName) {
  std::optional<SpoolQueue> q = FindQueue(queueName);
  if (!q || !q->driverless) return {};
  RasterConstraints raster = DriverlessRaster(q->printerUri);
  // A driverless queue passes the engine's raster through unchanged (its
  // PPD's filter for image/pwg-raster is "-"). When its printer does not
  // make copies, the PPD asks the filters for them (cupsManualCopies), and
  // with no filter in the way the IPP back end sends the document once and
  // no copies attribute: the copies must be in the document.
  raster.copiesInDocument = !q->printerMakesCopies;
  return raster;
}

// libcups keeps the server name it first read; take CUPS_SERVER as it is now.
void RefreshServerName() { cupsSetServer(nullptr); }

bool CupsSchedulerAnswers(int timeoutMs) {
  RefreshServerName();
  const char* server = cupsServer();
  if (!server || !*server) return false;
  http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                              1, timeoutMs, nullptr);
  if (!http) return false;
  httpClose(http);
  return true;
}

std::unique_ptr<Spooler> OpenCupsSpooler() {
  RefreshServerName();
  return std::make_unique<CupsSpooler>();
}

}  // namespace platform
