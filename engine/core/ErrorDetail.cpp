#include "engine/core/ErrorDetail.h"

#include <atomic>
#include <string>

#include "engine/core/ResultCodes.h"
#include "platform/message/LibraryLog.h"

namespace {

// The main thread's code and the background job's code are kept apart, so
// that a progress poll answered while the job runs cannot consume a code the
// job raised; the poll that first sees the job finished reports the job's.
std::atomic<uint32_t> g_mainCode{0};
std::atomic<uint32_t> g_jobCode{0};
thread_local std::atomic<uint32_t>* t_code = &g_mainCode;

}  // namespace

void RaiseErrorDetail(uint32_t code) {
  uint32_t expected = 0;
  t_code->compare_exchange_strong(expected, code);
}

void RaiseErrorDetail(uint32_t code, std::string_view reason) {
  LogErrorReason(code, reason);
  RaiseErrorDetail(code);
}

void LogErrorReason(uint32_t code, std::string_view reason) {
  if (!platform::LibraryLogEnabled()) return;
  std::string text = resultcodes::Describe(code);
  text += ": ";
  text.append(reason);
  platform::LogLibraryMessage("error", text);
}

uint32_t ReadErrorDetail() { return t_code->load(); }

void ClearErrorDetail() { t_code->store(0); }

uint32_t TakeErrorDetail() { return t_code->exchange(0); }

uint32_t TakeJobErrorDetail() { return g_jobCode.exchange(0); }

JobErrorScope::JobErrorScope() { t_code = &g_jobCode; }

JobErrorScope::~JobErrorScope() { t_code = &g_mainCode; }
