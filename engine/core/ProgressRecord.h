// Progress, phase, cancellation and result of the running background job.
// One process-wide instance, guarded by its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/JsonParameter.h"

// Phase bits a job reports.
namespace ProgressPhase {
inline constexpr uint32_t kReadSettings = 1;
inline constexpr uint32_t kEnumeratePrinters = 2;
inline constexpr uint32_t kPrinterListDone = 4;
inline constexpr uint32_t kBuildMediaCache = 8;
inline constexpr uint32_t kWalkSettingItems = 16;
inline constexpr uint32_t kLoadMediaCache = 32;
inline constexpr uint32_t kResolveSettings = 64;
inline constexpr uint32_t kOpenPrinter = 128;
inline constexpr uint32_t kPages = 256;
inline constexpr uint32_t kFinished = 0x10000000;
}  // namespace ProgressPhase

struct ProgressSnapshot {
  int progress = 0;
  int messageId = 0;
  uint32_t phasesDone = 0;
  bool cancel = false;
  int itemIndex = -1, itemCount = -1;
  int pageIndex = -1, pageCount = -1;
};

class ProgressRecord {
 public:
  // Created on first call (which also clears the error detail code).
  static ProgressRecord* Instance();
  // Destroys the instance (shutdown). Safe when none exists.
  static void Destroy();
  static bool Exists();

  void Reset();
  // Called by the request loop before a new job's thread is released: the
  // record and the job's error code start fresh, so no poll after an
  // accepted start can see the previous job's finished state.
  void PrepareForJob();
  void SetPhase(uint32_t phase, int value);
  void ReportPhase(uint32_t phase, double percent);
  void ReportPageStage(double done, double total, int stage);
  void ReportItemProgress(uint32_t phase, double done, double total);
  void SetItemPosition(int index, int count);
  void SetPagePosition(int index, int count);
  bool IsCancelled() const;
  void SetCancel(bool cancel);
  void Finish();
  void SetResultDocument(const JsonParameter& doc);

  ProgressSnapshot Snapshot() const;
  // Fills a poll's document as the progress commands answer it.
  void FillPollReply(JsonParameter& doc);

  // The band (offset, span) of a phase given the earlier phases.
  static void PhaseBand(uint32_t phase, uint32_t earlier, int& messageId, double& offset,
                        double& span);

 private:
  ProgressRecord();
  void ResetLocked();

  mutable std::mutex lock_;
  int progress_ = 0;
  int messageId_ = 0;
  uint32_t phasesDone_ = 0;
  bool cancel_ = false;
  std::unique_ptr<JsonParameter> resultDocument_;
  int itemIndex_ = -1, itemCount_ = -1;
  int pageIndex_ = -1, pageCount_ = -1;
};

// The callback of ProgressForPrintSettings and ProgressForPrintPage.
int32_t ProgressCallback(class IPublicFunction& command, JsonParameter& doc);
