/*
 * Binds ProgressJobContext to the process-wide progress record: each method looks up
 * ProgressRecord::Instance() on every call and passes its arguments through unchanged. It keeps no
 * state of its own, so every report lands in whichever record the instance currently is.
 */
#include "engine/core/JobContext.h"

#include "engine/core/ProgressRecord.h"

bool ProgressJobContext::IsCancelled() const { return ProgressRecord::Instance()->IsCancelled(); }

void ProgressJobContext::ReportPageStage(double done, double total, int stage) {
  ProgressRecord::Instance()->ReportPageStage(done, total, stage);
}

void ProgressJobContext::ReportItemProgress(uint32_t phase, double done, double total) {
  ProgressRecord::Instance()->ReportItemProgress(phase, done, total);
}

void ProgressJobContext::SetPagePosition(int index, int count) {
  ProgressRecord::Instance()->SetPagePosition(index, count);
}

void ProgressJobContext::ReportPhase(uint32_t phase, double percent) {
  ProgressRecord::Instance()->ReportPhase(phase, percent);
}

void ProgressJobContext::SetItemPosition(int index, int count) {
  ProgressRecord::Instance()->SetItemPosition(index, count);
}
