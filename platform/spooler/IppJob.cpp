/*
 * Starts one job on a driverless printer and follows it until it ends. StartIppJob checks the
 * recently cached description (usable, not stopped, accepting jobs) and resolves the requested
 * paper, quality and colour into job attributes. It then sends Validate-Job, Create-Job and the
 * opening of Send-Document over one connection. The IppSpoolJob it returns owns that connection
 * while the document body is still open. Write streams bytes into that request. Finish reads the
 * printer's answer and then polls Get-Job-Attributes on a second connection. State moves from
 * kOpen to kSent and then to kFinished, or to kDone after any failure or cancel.
 */
#include "platform/spooler/IppJob.h"

#include <chrono>
#include <new>
#include <thread>

#include "platform/spooler/IppClient.h"
#include "platform/spooler/IppConnection.h"

namespace platform {
namespace {

// These are IPP enum values for printer-state and job-state, compared against integers read from
// responses.
constexpr int kPrinterIdle = 3;
constexpr int kJobPending = 3, kJobCanceled = 7, kJobAborted = 8, kJobCompleted = 9;
constexpr std::chrono::milliseconds kPollInterval(100);

// Builds media-col as a collection of its own; both collections are copied into the request, so
// the owners free them when this returns.
void AddJobAttributes(ipp_t* request, const DriverlessJobAttributes& a) {
  const ipp::Message owned(ippNew());
  ipp_t* col = owned.get();
  const ipp::Message size(ippNew());
  ippAddInteger(size.get(), IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", a.media.width);
  ippAddInteger(size.get(), IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", a.media.height);
  // Collections are added as copies.
  ippAddCollection(col, IPP_TAG_ZERO, "media-size", size.get());
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-bottom-margin", a.media.bottom);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-left-margin", a.media.left);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-right-margin", a.media.right);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-top-margin", a.media.top);
  if (!a.mediaSource.empty())
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-source", nullptr,
                 a.mediaSource.c_str());
  if (!a.mediaType.empty())
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, a.mediaType.c_str());
  ippAddCollection(request, IPP_TAG_JOB, "media-col", col);
  // A quality of zero leaves print-quality out, so the printer uses its default; copies are sent
  // only above one.
  if (a.quality != 0) ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_ENUM, "print-quality", a.quality);
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-color-mode", nullptr,
               a.colorMode.c_str());
  if (a.copies > 1) ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", a.copies);
}

// Used as both job-name and document-name; an empty name gets a fixed default, and the result is
// bounded to 200 bytes.
std::string Title(const SpoolJobOptions& options) {
  std::string title = options.documentName.empty() ? std::string("Quillot") : options.documentName;
  if (title.size() > 200) title.resize(200);
  return title;
}

// Cancel-Job on a connection of its own (the document connection may be
// in the middle of a request).
void CancelAtPrinter(const std::string& uri, int jobId) {
  // A job id that is not positive means there is nothing to cancel. Any failure stays in this
  // throwaway connection and is not reported.
  if (jobId <= 0) return;
  ipp::Connection connection(uri);
  if (!connection.Ok()) return;
  ipp::Message request = connection.NewRequest(IPP_OP_CANCEL_JOB);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  connection.Do(std::move(request), "Cancel-Job");
}

class IppSpoolJob final : public SpoolJob {
 public:
  IppSpoolJob(std::string uri, std::unique_ptr<ipp::Connection> connection, int jobId,
              SpoolJobOptions options)
      : uri_(std::move(uri)),
        connection_(std::move(connection)),
        jobId_(jobId),
        options_(std::move(options)) {}
  // A job destroyed before it finishes is cancelled at the printer; Cancel does nothing once the
  // job is kFinished or kDone.
  ~IppSpoolJob() override { Cancel(); }

  bool Write(const void* data, size_t size) override {
    // After a failure, Drop has set kDone, so later writes fail here without touching the
    // connection that was released.
    if (state_ != kOpen) return false;
    if (size == 0) return true;
    // HTTP_STATUS_CONTINUE means the printer is still taking the body; anything else means it
    // answered early or the link broke.
    if (cupsWriteRequestData(connection_->Http(), static_cast<const char*>(data), size) !=
        HTTP_STATUS_CONTINUE) {
      failure_ = {"sending the document to " + connection_->Uri() + " failed: " + LastError(),
                  true};
      Drop();
      return false;
    }
    return true;
  }

  bool Finish() override {
    if (state_ != kOpen) return false;
    // Ends the streamed body and reads the Send-Document response on the same connection.
    const ipp::Message response(
        cupsGetResponse(connection_->Http(), connection_->Resource().c_str()));
    const bool sent = response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!sent) {
      failure_ = {
          "the printer at " + connection_->Uri() + " did not take the document: " + LastError(),
          response == nullptr};
      Drop();
      return false;
    }
    // Set before polling, so a Cancel from inside the progress or cancelled callbacks still drops
    // the job and cancels it at the printer.
    state_ = kSent;
    return FollowToEnd();
  }

  void Cancel() override {
    if (state_ == kDone || state_ == kFinished) return;
    Drop();
  }

  int JobId() const override { return jobId_; }
  SpoolFailure Failure() const override { return failure_; }

 private:
  enum State { kOpen, kSent, kFinished, kDone };

  static std::string LastError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : "no answer";
  }

  // Ends the job at the printer: the document connection is closed first
  // (a half-sent document cannot be completed), then Cancel-Job.
  void Drop() {
    // Closing the document connection first stops the half-sent request from being completed.
    // Setting kDone keeps Write and Finish from using the null connection.
    connection_.reset();
    CancelAtPrinter(uri_, jobId_);
    state_ = kDone;
  }

  // Polls the printer's job until it completes, fails or is cancelled.
  bool FollowToEnd() {
    // Polls over a separate connection. If this connection cannot be made, the first round reports
    // the printer as gone.
    ipp::Connection poll(uri_);
    int idlePolls = 0, polls = 0;
    for (;;) {
      // The cancel callback is checked before every poll, so a cancel is seen within one poll
      // interval.
      if (options_.cancelled && options_.cancelled()) {
        CancelAtPrinter(uri_, jobId_);
        state_ = kDone;
        failure_ = {"cancelled", false};
        return false;
      }
      ipp::Message request = poll.NewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
      // requested-attributes limits the response to these four attributes.
      static const char* const kNames[] = {"job-state", "job-state-message",
                                           "job-impressions-completed", "job-impressions"};
      ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                    nullptr, kNames);
      const ipp::Message response =
          poll.Ok() ? poll.Do(std::move(request), "Get-Job-Attributes") : nullptr;
      if (!response) {
        failure_ = poll.Ok()
                       ? poll.Failure()
                       : SpoolFailure{"the printer at " + uri_ + " went away during the job", true};
        // Forced to a connection failure even when the poll got an IPP error status back.
        failure_.connection = true;
        state_ = kDone;
        return false;
      }
      ipp_attribute_t* stateAttr = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
      // A response without job-state is treated as pending, so polling goes on.
      const int state = stateAttr ? ippGetInteger(stateAttr, 0) : kJobPending;
      const std::string message = ipp::StringValue(
          ippFindAttribute(response.get(), "job-state-message", IPP_TAG_ZERO), 0, kMaxNameBytes);
      ipp_attribute_t* done =
          ippFindAttribute(response.get(), "job-impressions-completed", IPP_TAG_INTEGER);
      ipp_attribute_t* total = ippFindAttribute(response.get(), "job-impressions", IPP_TAG_INTEGER);
      const int completed = done ? ippGetInteger(done, 0) : 0;
      // pages falls back to 1 when job-impressions is missing or zero. Example: 3 of 8 impressions
      // reports 37; progress stays at 99 or below until the job completes.
      const int pages = total && ippGetInteger(total, 0) > 0 ? ippGetInteger(total, 0) : 1;
      if (options_.progress)
        options_.progress(state == kJobCompleted ? 100 : std::min(99, 100 * completed / pages));
      if (state == kJobCompleted) {
        state_ = kFinished;
        return true;
      }
      if (state == kJobCanceled || state == kJobAborted) {
        failure_ = {"the printer at " + uri_ + (state == kJobAborted ? " aborted" : " cancelled") +
                        " job " + std::to_string(jobId_) + (message.empty() ? "" : ": " + message),
                    false};
        state_ = kDone;
        return false;
      }
      // A printer that stops for paper, a jam or an open cover fails the
      // job rather than leaving it waiting unseen.
      SpoolFailure ignored;
      // When the state query fails, the stop and idle checks are skipped for this round and
      // idlePolls keeps its count.
      if (std::optional<DriverlessPrinter> printer = QueryPrinterState(uri_, ignored)) {
        // true: warnings count now, because the printer would wait on them with our job at it.
        const std::string stopping = StoppingReason(*printer, true);
        if (!stopping.empty()) {
          CancelAtPrinter(uri_, jobId_);
          failure_ = {"the printer at " + uri_ + " stopped: " + stopping, false};
          state_ = kDone;
          return false;
        }
        // Our job waiting at an idle printer is stuck there.
        if (state == kJobPending && printer->state == kPrinterIdle) {
          // The count is multiplied by the full interval even during the quick polls. With the
          // default 10000 ms bound, the job is cancelled at the 101st idle-and-pending round in a
          // row.
          if (++idlePolls * kPollInterval.count() > IppTimeoutMs()) {
            CancelAtPrinter(uri_, jobId_);
            failure_ = {
                "the printer at " + uri_ + " left job " + std::to_string(jobId_) + " waiting",
                false};
            state_ = kDone;
            return false;
          }
        } else {
          // Any round where the job is not pending at an idle printer resets the count.
          idlePolls = 0;
        }
      }
      // Quick polls first (a small job ends within milliseconds), then
      // every kPollInterval.
      std::this_thread::sleep_for(polls < 10 ? kPollInterval / 10 : kPollInterval);
      ++polls;
    }
  }

  std::string uri_;
  std::unique_ptr<ipp::Connection> connection_;
  int jobId_;
  SpoolJobOptions options_;
  State state_ = kOpen;
  SpoolFailure failure_;
};

}  // namespace

std::unique_ptr<SpoolJob> StartIppJob(const std::string& uri, const SpoolJobOptions& options,
                                      SpoolFailure& failure) {
  try {
    // Uses a description at most two seconds old, re-checked here because the printer may have
    // changed since settings were chosen.
    std::optional<DriverlessPrinter> printer = RecentDriverlessPrinter(uri, failure);
    if (!printer) return nullptr;
    std::string reason;
    if (!CheckDriverlessPrinter(*printer, reason)) {
      failure = {"the printer at " + uri + " cannot be used: " + reason, false};
      return nullptr;
    }
    // false: only stopping reasons count before the job starts; warnings are ignored.
    if (const std::string stopping = StoppingReason(*printer, false); !stopping.empty()) {
      failure = {"the printer at " + uri + " cannot print: " + stopping, false};
      return nullptr;
    }
    if (!printer->acceptingJobs) {
      failure = {"the printer at " + uri + " does not accept jobs", false};
      return nullptr;
    }
    DriverlessJobAttributes attributes;
    if (!ResolveJobAttributes(*printer, options.paperWidthTenthMm, options.paperHeightTenthMm,
                              options.borderless, options.mediaType, options.mediaSource,
                              options.printQuality, options.colorMode, options.copies, attributes,
                              reason)) {
      failure = {"the printer at " + uri + " refuses the job: " + reason, false};
      return nullptr;
    }
    // Every request from here on goes over this one connection, which the returned job takes over.
    auto connection = std::make_unique<ipp::Connection>(uri);
    if (!connection->Ok()) {
      failure = connection->Failure();
      return nullptr;
    }
    const std::string title = Title(options);
    const char* format =
        options.documentFormat.empty() ? "image/pwg-raster" : options.documentFormat.c_str();

    // Validate-Job comes first, so a refusal arrives before a job exists at the printer that would
    // then need cancelling.
    ipp::Message validate = connection->NewRequest(IPP_OP_VALIDATE_JOB);
    ippAddString(validate.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 title.c_str());
    ippAddString(validate.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format);
    AddJobAttributes(validate.get(), attributes);
    if (!connection->Do(std::move(validate), "Validate-Job")) {
      failure = connection->Failure();
      return nullptr;
    }

    ipp::Message create = connection->NewRequest(IPP_OP_CREATE_JOB);
    ippAddString(create.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    AddJobAttributes(create.get(), attributes);
    const ipp::Message created = connection->Do(std::move(create), "Create-Job");
    if (!created) {
      failure = connection->Failure();
      return nullptr;
    }
    ipp_attribute_t* idAttr = ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER);
    const int jobId = idAttr ? ippGetInteger(idAttr, 0) : 0;
    // Without a usable id the job can neither be followed nor cancelled, so the start fails.
    if (jobId <= 0) {
      failure = {"the printer at " + uri + " answered Create-Job without a job id", false};
      return nullptr;
    }

    const ipp::Message send = connection->NewRequest(IPP_OP_SEND_DOCUMENT);
    ippAddInteger(send.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                 title.c_str());
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format);
    // The whole document is this one Send-Document, so the job is closed as soon as its body ends.
    ippAddBoolean(send.get(), IPP_TAG_OPERATION, "last-document", 1);
    // cupsSendRequest only writes the request; it stays ours.
    const http_status_t status = cupsSendRequest(
        connection->Http(), send.get(), connection->Resource().c_str(), CUPS_LENGTH_VARIABLE);
    if (status != HTTP_STATUS_CONTINUE) {
      connection->RecordLastError("Send-Document");
      failure = connection->Failure();
      // The document connection is closed before Cancel-Job, as in Drop, so the job that was
      // created does not stay at the printer.
      connection.reset();
      CancelAtPrinter(uri, jobId);
      return nullptr;
    }
    // options is copied into the job, so its callbacks are used again later by Finish.
    return std::make_unique<IppSpoolJob>(uri, std::move(connection), jobId, options);
  } catch (const std::bad_alloc&) {
    // Said as the start's failure, like every other reason this job cannot
    // start, so that the print reports it with the printer's address.
    failure = {"the job for " + uri + " could not be started: out of memory", false};
    return nullptr;
  }
}

}  // namespace platform
