// The print device's byte sink over a spool job: every byte the device
// produces is streamed into the job as it is rendered.
#pragma once

#include "platform/printdevice/PrintDevice.h"
#include "platform/spooler/Spooler.h"

class SpoolJobSink : public platform::PrintByteSink {
 public:
  explicit SpoolJobSink(platform::SpoolJob& job) : job_(job) {}
  bool Write(const void* data, size_t size) override { return job_.Write(data, size); }

 private:
  platform::SpoolJob& job_;
};
