// What the print device tests share: a sink that keeps the document it is
// given, and samples packed as the device takes them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printdevice/PrintDevice.h"

namespace devicetest {

// Keeps every byte written; with failAfter >= 0, a write that would pass
// that many bytes fails.
class StringSink : public platform::PrintByteSink {
 public:
  bool Write(const void* data, size_t size) override {
    if (failAfter >= 0 && bytes.size() + size > static_cast<size_t>(failAfter)) return false;
    bytes.append(static_cast<const char*>(data), size);
    ++writes;
    return true;
  }
  std::string bytes;
  int writes = 0;
  long failAfter = -1;
};

// Samples as the device's image calls take them: one byte each at 8 bits,
// two in native order at 16.
inline std::vector<uint8_t> PackSamples(const std::vector<uint16_t>& samples, int bits) {
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * (bits == 16 ? 2 : 1));
  for (uint16_t s : samples) {
    if (bits == 16) {
      uint8_t b[2];
      std::memcpy(b, &s, 2);
      bytes.insert(bytes.end(), b, b + 2);
    } else {
      bytes.push_back(static_cast<uint8_t>(s));
    }
  }
  return bytes;
}

}  // namespace devicetest
