// The action suites acquired from the host for one run, and owners for the
// descriptors and references made through them.
#pragma once

#include "plugins/imageeditor/HostInterface.h"

namespace imageeditor {

// Holds the three suites for one run. Copying is deleted, so each acquired suite is released once,
// by this object's destructor.
class HostSuites {
 public:
  explicit HostSuites(const HostBasicSuite& basic);
  ~HostSuites();
  HostSuites(const HostSuites&) = delete;
  HostSuites& operator=(const HostSuites&) = delete;

  // All three suites were acquired.
  bool Ready() const {
    return descriptor_ != nullptr && reference_ != nullptr && control_ != nullptr;
  }
  // These dereference without checking, so call them only after Ready() returned true.
  const HostDescriptorSuite& Descriptor() const { return *descriptor_; }
  const HostReferenceSuite& Reference() const { return *reference_; }
  const HostControlSuite& Control() const { return *control_; }

 private:
  // The caller's basic suite must outlive this object, because the destructor uses it to release
  // the suites.
  const HostBasicSuite& basic_;
  const HostDescriptorSuite* descriptor_ = nullptr;
  const HostReferenceSuite* reference_ = nullptr;
  const HostControlSuite* control_ = nullptr;
};

// Frees its descriptor through the suite when destroyed.
class DescriptorOwner {
 public:
  explicit DescriptorOwner(const HostDescriptorSuite& suite) : suite_(suite) {}
  ~DescriptorOwner() { Reset(); }
  DescriptorOwner(const DescriptorOwner&) = delete;
  DescriptorOwner& operator=(const DescriptorOwner&) = delete;
  HostDescriptor Get() const { return descriptor_; }
  // Frees any held descriptor before handing out the slot. A host call that writes a new
  // descriptor into it therefore does not leave the previous one unfreed.
  HostDescriptor* Out() {
    Reset();
    return &descriptor_;
  }
  void Reset() {
    if (descriptor_ != nullptr) suite_.Free(descriptor_);
    descriptor_ = nullptr;
  }

 private:
  const HostDescriptorSuite& suite_;
  HostDescriptor descriptor_ = nullptr;
};

// Frees its reference through the suite when destroyed.
class ReferenceOwner {
 public:
  explicit ReferenceOwner(const HostReferenceSuite& suite) : suite_(suite) {}
  ~ReferenceOwner() {
    if (reference_ != nullptr) suite_.Free(reference_);
  }
  ReferenceOwner(const ReferenceOwner&) = delete;
  ReferenceOwner& operator=(const ReferenceOwner&) = delete;
  HostReference Get() const { return reference_; }
  HostReference* Out() { return &reference_; }

 private:
  const HostReferenceSuite& suite_;
  HostReference reference_ = nullptr;
};

}  // namespace imageeditor
