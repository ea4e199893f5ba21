// Progress and cancellation as seen by long drawing and placement work.
//
// Code that draws a page or prepares its photographs reports through a
// JobContext it is handed instead of reaching for the process-wide progress
// record: the print job binds one to that record (ProgressJobContext), while a
// thumbnail passes QuietJobContext, which never cancels and reports nowhere,
// so a synchronous command can never see a stale cancel request nor overwrite
// a finished job's progress. The catalogue (printer list, media caches,
// setting resolution) reports the same way: the print-settings job and the
// print job pass their ProgressJobContext, a synchronous catalogue command a
// QuietJobContext.
#pragma once

#include <cstdint>

class JobContext {
 public:
  virtual ~JobContext() = default;
  virtual bool IsCancelled() const = 0;
  // Mirrors ProgressRecord::ReportPageStage and ReportItemProgress.
  virtual void ReportPageStage(double done, double total, int stage) = 0;
  virtual void ReportItemProgress(uint32_t phase, double done, double total) = 0;
  // Publishes which photograph of the page is being worked on (printing).
  virtual void SetPagePosition(int /*index*/, int /*count*/) {}
  // Mirror ProgressRecord::ReportPhase and SetItemPosition (catalogue work).
  virtual void ReportPhase(uint32_t /*phase*/, double /*percent*/) {}
  virtual void SetItemPosition(int /*index*/, int /*count*/) {}
};

class QuietJobContext final : public JobContext {
 public:
  bool IsCancelled() const override { return false; }
  void ReportPageStage(double, double, int) override {}
  void ReportItemProgress(uint32_t, double, double) override {}
};

// Forwards to ProgressRecord::Instance().
class ProgressJobContext final : public JobContext {
 public:
  bool IsCancelled() const override;
  void ReportPageStage(double done, double total, int stage) override;
  void ReportItemProgress(uint32_t phase, double done, double total) override;
  void SetPagePosition(int index, int count) override;
  void ReportPhase(uint32_t phase, double percent) override;
  void SetItemPosition(int index, int count) override;
};
