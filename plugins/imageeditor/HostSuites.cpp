/*
 * Acquires the descriptor, reference and control suites from the host's basic suite when a
 * HostSuites is built. A suite that cannot be acquired stays null, which Ready() reports. When the
 * object is destroyed, only the suites that were acquired are released.
 */
#include "plugins/imageeditor/HostSuites.h"

namespace imageeditor {
namespace {

template <typename Suite>
const Suite* Acquire(const HostBasicSuite& basic, const char* name) {
  if (basic.AcquireSuite == nullptr) return nullptr;
  const void* suite = nullptr;
  // Any nonzero result from the host counts as failure and leaves that suite null.
  if (basic.AcquireSuite(name, hostapi::kSuiteVersion, &suite) != hostapi::kNoError) return nullptr;
  return static_cast<const Suite*>(suite);
}

}  // namespace

HostSuites::HostSuites(const HostBasicSuite& basic) : basic_(basic) {
  descriptor_ = Acquire<HostDescriptorSuite>(basic, hostapi::kDescriptorSuiteName);
  reference_ = Acquire<HostReferenceSuite>(basic, hostapi::kReferenceSuiteName);
  control_ = Acquire<HostControlSuite>(basic, hostapi::kControlSuiteName);
}

HostSuites::~HostSuites() {
  if (basic_.ReleaseSuite == nullptr) return;
  if (descriptor_ != nullptr)
    basic_.ReleaseSuite(hostapi::kDescriptorSuiteName, hostapi::kSuiteVersion);
  if (reference_ != nullptr)
    basic_.ReleaseSuite(hostapi::kReferenceSuiteName, hostapi::kSuiteVersion);
  if (control_ != nullptr) basic_.ReleaseSuite(hostapi::kControlSuiteName, hostapi::kSuiteVersion);
}

}  // namespace imageeditor
