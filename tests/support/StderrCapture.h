// Collects what is written to file descriptor 2 while it lives, through a
// file, so that messages of libraries writing straight to the descriptor
// are caught too.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    if (FILE* file = std::fopen(path.c_str(), "w")) {
      dup2(fileno(file), 2);
      std::fclose(file);
    }
  }
  ~StderrCapture() { Restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Stops capturing and returns what was written.
  std::string Text() {
    Restore();
    return testsupport::ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

}  // namespace testsupport
