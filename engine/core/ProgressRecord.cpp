/*
 * Keeps one process-wide record of the running job's progress, cancel flag, page and item position
 * and result document, with lock_ taken by every member that touches the state. Reporters pass a
 * phase bit and a percentage. PhaseBand maps that percentage into the phase's band of the 0 to 100
 * bar, choosing the band from the phases already done, and SetPhase stores the clamped result. A
 * poll sets the cancel flag from its document and reads the state back through FillPollReply. When
 * the bar reaches 100, that reply carries the job's error code and the result document's path.
 */
#include "engine/core/ProgressRecord.h"

#include <cmath>
#include <new>

#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"

namespace {

// Guards only the creation and destruction of g_instance; the record's own fields have lock_.
std::mutex g_instanceLock;
std::unique_ptr<ProgressRecord> g_instance;

}  // namespace

ProgressRecord::ProgressRecord() = default;

ProgressRecord* ProgressRecord::Instance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance) {
    g_instance.reset(new ProgressRecord());
    ClearErrorDetail();
  }
  return g_instance.get();
}

void ProgressRecord::Destroy() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  g_instance.reset();
}

bool ProgressRecord::Exists() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  return g_instance != nullptr;
}

// The caller must hold lock_; -1 marks an item or page position as unset.
void ProgressRecord::ResetLocked() {
  progress_ = 0;
  messageId_ = 0;
  phasesDone_ = 0;
  cancel_ = false;
  itemIndex_ = itemCount_ = -1;
  pageIndex_ = pageCount_ = -1;
  resultDocument_.reset();
}

void ProgressRecord::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  ResetLocked();
  ClearErrorDetail();
}

void ProgressRecord::PrepareForJob() {
  std::lock_guard<std::mutex> guard(lock_);
  ResetLocked();
  TakeJobErrorDetail();
}

// Bands are fixed: e.g. enumerating printers runs from 3 to 8. Where earlier matches none of the
// listed combinations, offset and span stay 0 and the bar reads 0.
void ProgressRecord::PhaseBand(uint32_t phase, uint32_t earlier, int& messageId, double& offset,
                               double& span) {
  using namespace ProgressPhase;
  const uint32_t p1_4 = kReadSettings | kPrinterListDone;
  const uint32_t p1_2_4 = p1_4 | kEnumeratePrinters;
  messageId = 0;
  offset = 0;
  span = 0;
  switch (phase) {
    case kReadSettings:
      messageId = 0;
      offset = 0;
      span = 3;
      break;
    case kEnumeratePrinters:
      messageId = 1;
      offset = 3;
      span = 5;
      break;
    case kPrinterListDone:
      messageId = 1;
      offset = 8;
      span = 2;
      break;
    case kBuildMediaCache:
      messageId = 2;
      if (earlier == p1_4 || earlier == p1_2_4 || earlier == (p1_4 | kLoadMediaCache) ||
          earlier == (p1_2_4 | kLoadMediaCache)) {
        offset = 10;
        span = 80;
      }
      break;
    case kWalkSettingItems:
      messageId = 3;
      offset = 10;
      span = 80;
      break;
    case kLoadMediaCache:
      messageId = 4;
      if (earlier == p1_4 || earlier == p1_2_4) {
        offset = 10;
        span = 70;
      } else if (earlier == (p1_4 | kBuildMediaCache) || earlier == (p1_2_4 | kBuildMediaCache) ||
                 earlier == (p1_4 | kWalkSettingItems)) {
        offset = 90;
        span = 5;
      }
      break;
    case kResolveSettings:
      messageId = 5;
      if (earlier & kOpenPrinter) {
        // Inside a print the settings are resolved while the printer is
        // opened (its 50 to 70): the bar stays in the open-printer band.
        offset = 3 + 37 * 0.5;
        span = 37 * 0.2;
      } else if (earlier == p1_4) {
        offset = 30;
        span = 69;
      } else {
        offset = 95;
        span = 4;
      }
      break;
    case kOpenPrinter:
      messageId = 6;
      offset = 3;
      span = 37;
      break;
    case kPages:
      messageId = 7;
      offset = 40;
      span = 59;
      break;
    default: break;
  }
}

// Only the message id is used from PhaseBand, and it does not depend on earlier; the bit is kept
// so that later bands can see it.
void ProgressRecord::SetPhase(uint32_t phase, int value) {
  std::lock_guard<std::mutex> guard(lock_);
  phasesDone_ |= phase;
  int messageId;
  double offset, span;
  PhaseBand(phase, 0, messageId, offset, span);
  messageId_ = messageId;
  progress_ = value < 0 ? 0 : (value > 100 ? 100 : value);
}

void ProgressRecord::ReportPhase(uint32_t phase, double percent) {
  int messageId;
  double offset, span;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The phase's own bit is masked out so that repeated reports of one phase keep the same band.
    PhaseBand(phase, phasesDone_ & ~phase, messageId, offset, span);
  }
  // Pages at 50 percent: 59 * 0.5 + 40 + 0.5 = 70, after the floor; the ±1000 clamp only bounds
  // the value before the int conversion.
  double value = std::floor(span * percent / 100.0 + offset + 0.5);
  if (!std::isfinite(value)) value = 0;
  if (value > 1000) value = 1000;
  if (value < -1000) value = -1000;
  SetPhase(phase, static_cast<int>(value));
}

void ProgressRecord::ReportPageStage(double done, double total, int stage) {
  double pageIndex, pageCount;
  {
    std::lock_guard<std::mutex> guard(lock_);
    pageIndex = pageIndex_;
    pageCount = pageCount_;
  }
  // A total that rounds to 0 or a zero page count reports nothing; an unset position counts as one
  // page of one.
  if (std::lround(total) == 0 || pageCount == 0) return;
  if (pageIndex == -1 || pageCount == -1) {
    pageIndex = 0;
    pageCount = 1;
  }
  double span = 0, offset = 0;
  switch (stage) {
    case 1:
      span = 50;
      offset = 0;
      break;
    case 2:
      span = 40;
      offset = 50;
      break;
    case 3:
      span = 10;
      offset = 90;
      break;
    default: break;
  }
  // Page 1 of 4, stage 2, half done: per page 10, giving 10 + 50 + 5 = 65 percent of the pages
  // band, which is 78 on the bar.
  double perPage = span / pageCount;
  ReportPhase(ProgressPhase::kPages, pageIndex * perPage + offset + perPage * (done / total));
}

void ProgressRecord::ReportItemProgress(uint32_t phase, double done, double total) {
  double itemIndex, itemCount;
  {
    std::lock_guard<std::mutex> guard(lock_);
    itemIndex = itemIndex_;
    itemCount = itemCount_;
  }
  if (std::lround(total) == 0 || itemCount == 0) return;
  double percent;
  if (itemIndex == -1 || itemCount == -1)
    percent = done / total * 100.0;
  else
    percent = ((itemIndex + done / total) * 100.0 / itemCount) * 0.95;
  ReportPhase(phase, percent);
}

void ProgressRecord::SetItemPosition(int index, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  itemIndex_ = index;
  itemCount_ = count;
}

void ProgressRecord::SetPagePosition(int index, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  pageIndex_ = index;
  pageCount_ = count;
}

bool ProgressRecord::IsCancelled() const {
  std::lock_guard<std::mutex> guard(lock_);
  return cancel_;
}

void ProgressRecord::SetCancel(bool cancel) {
  std::lock_guard<std::mutex> guard(lock_);
  cancel_ = cancel;
}

// Sets the bar to 100, which is what makes FillPollReply add the error code and path.
void ProgressRecord::Finish() {
  std::lock_guard<std::mutex> guard(lock_);
  phasesDone_ |= ProgressPhase::kFinished;
  progress_ = 100;
  messageId_ = 0;
}

void ProgressRecord::SetResultDocument(const JsonParameter& doc) {
  // Copied before the lock is taken: a copy that fails throws to the job's
  // command and leaves the previous document in place.
  auto copy = std::make_unique<JsonParameter>(doc);
  std::lock_guard<std::mutex> guard(lock_);
  resultDocument_.swap(copy);
}

ProgressSnapshot ProgressRecord::Snapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  ProgressSnapshot s;
  s.progress = progress_;
  s.messageId = messageId_;
  s.phasesDone = phasesDone_;
  s.cancel = cancel_;
  s.itemIndex = itemIndex_;
  s.itemCount = itemCount_;
  s.pageIndex = pageIndex_;
  s.pageCount = pageCount_;
  return s;
}

// The Add calls leave any member the poll already carries. RESULT_KEY is added as 0 first, and
// SetNumber replaces it when the job is done. After the error code is taken it is cleared, so only
// the first reply at 100 reports it.
void ProgressRecord::FillPollReply(JsonParameter& doc) {
  std::lock_guard<std::mutex> guard(lock_);
  doc.AddNumber(JKEY_PRINTER_PROGRESS_VALUE, progress_);
  doc.AddNumber(JKEY_PRINTER_PROGRESS_MESSAGE_ID, messageId_);
  doc.AddNumber(RESULT_KEY, 0);
  if (progress_ == 100) {
    doc.SetNumber(RESULT_KEY, static_cast<double>(TakeJobErrorDetail()));
    if (resultDocument_) {
      std::string path = resultDocument_->GetString(JKEY_PRINTER_JSON_PATH);
      if (!path.empty()) doc.AddString(JKEY_PRINTER_JSON_PATH, path);
    }
    ClearErrorDetail();
  }
}

int32_t ProgressCallback(IPublicFunction& /*command*/, JsonParameter& doc) {
  ProgressRecord* record = nullptr;
  try {
    // Only the first call allocates, so only the first poll can reach the catch below.
    record = ProgressRecord::Instance();
  } catch (const std::bad_alloc&) {
    // Only the first poll creates the record; without it there is nothing
    // to answer from, which the code below says in its reply.
    record = nullptr;
  }
  if (!record) {
    RaiseErrorDetail(ResultStartFailed, "the progress record cannot be created");
    return -1;
  }
  // A missing or non-boolean member reads as true: a poll that does not say
  // otherwise asks the job to stop.
  record->SetCancel(doc.GetBool(JKEY_PRINTER_FUNC_CANCEL));
  record->FillPollReply(doc);
  return 0;
}
