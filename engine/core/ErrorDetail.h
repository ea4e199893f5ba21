// The error detail code: the first code raised wins, a reply reports it as
// RESULT_KEY and clears it. Every access is atomic.
#pragma once

#include <cstdint>
#include <string_view>

// Stores code only while the current value is 0.
void RaiseErrorDetail(uint32_t code);
// The same, and says what failed: with QUILLOT_LOG=1 one line
//   "quillot: error 0x200000 (page not preparable): <reason>"
// goes to standard error, whether or not this code is the one kept. The
// reason names the key, file, printer or library message at fault.
void RaiseErrorDetail(uint32_t code, std::string_view reason);
// Logs a reason for a code raised elsewhere (or a failure that raises no code)
// in the same form, without touching the stored code.
void LogErrorReason(uint32_t code, std::string_view reason);
uint32_t ReadErrorDetail();
void ClearErrorDetail();
// Reads and clears in one step.
uint32_t TakeErrorDetail();

// The background job's code, read and cleared by the poll that first sees
// the job finished.
uint32_t TakeJobErrorDetail();

// While alive, the error detail operations of the calling thread work on the
// background job's code instead of the main thread's.
class JobErrorScope {
 public:
  JobErrorScope();
  ~JobErrorScope();
  JobErrorScope(const JobErrorScope&) = delete;
  JobErrorScope& operator=(const JobErrorScope&) = delete;
};

// Codes of the error model (single bits).
namespace ErrorCode {
inline constexpr uint32_t kNoSupportedPrinter = 0x1;
inline constexpr uint32_t kPrinterConnection = 0x2;
inline constexpr uint32_t kResolveKind2 = 0x4;
inline constexpr uint32_t kResolveKind3 = 0x8;
inline constexpr uint32_t kResolveKind4 = 0x10;
inline constexpr uint32_t kResolveKind5 = 0x20;
inline constexpr uint32_t kPrintJobFailed = 0x40;
inline constexpr uint32_t kColorModeNotApplied = 0x80;
inline constexpr uint32_t kPrintSettingsUnreadable = 0x100;
inline constexpr uint32_t kSettingsNotApplied = 0x200;
inline constexpr uint32_t kMediaNotResolved = 0x400;
inline constexpr uint32_t kDiskSpace = 0x800;
inline constexpr uint32_t kJobStartFailed = 0x8000;
inline constexpr uint32_t kPagePreparation = 0x200000;
inline constexpr uint32_t kImageDecode = 0x2000000;
inline constexpr uint32_t kColorMatching = 0x4000000;
inline constexpr uint32_t kProfileMissing = 0x8000000;
inline constexpr uint32_t kDrawing = 0x20000000;
inline constexpr uint32_t kLaunchFailed = 0x40000000;
inline constexpr uint32_t kReplyFailed = 0x80000000;
}  // namespace ErrorCode

// Reply codes of a job start.
inline constexpr uint32_t ResultOk = 0;
inline constexpr uint32_t ResultBusy = 4096;
inline constexpr uint32_t ResultStartFailed = 32768;
inline constexpr uint32_t ResultReplyFailed = 0x80000000u;
