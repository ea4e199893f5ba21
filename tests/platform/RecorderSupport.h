// Reading what the argument recorder program wrote.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

// Arguments recorded in file (NUL-terminated entries).
inline std::vector<std::string> ReadRecordedArgs(const std::string& file) {
  std::vector<std::string> args;
  const std::string bytes = ReadFile(file);
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      args.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

// Waits up to timeoutMs for a program started without waiting to record.
inline bool WaitForFile(const std::string& file, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (PathExists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return PathExists(file);
}

}  // namespace testsupport
