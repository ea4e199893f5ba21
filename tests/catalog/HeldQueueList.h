// Holds a catalogue job at its first read of a folder spooler's queue list,
// so that a test can act while the job is certain to be running. The list
// file becomes a named pipe: the job's read waits until the test writes the
// list into it. Release() puts the file back for every later read and then
// hands the held read its list.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "tests/support/TestSupport.h"

namespace catalogtest {

class HeldQueueList {
 public:
  explicit HeldQueueList(std::string path)
      : path_(std::move(path)), text_(testsupport::ReadFile(path_)) {
    std::filesystem::remove(path_);
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  ~HeldQueueList() { Release(); }
  HeldQueueList(const HeldQueueList&) = delete;
  HeldQueueList& operator=(const HeldQueueList&) = delete;

  bool Made() const { return made_; }

  // Waits until a reader has opened the pipe (opening its writing end
  // returns only then); false when none did within limit.
  bool WaitForReader(std::chrono::seconds limit) {
    if (!made_ || writer_ >= 0) return writer_ >= 0;
    std::future<int> opened = std::async(
        std::launch::async, [path = path_] { return open(path.c_str(), O_WRONLY | O_CLOEXEC); });
    if (opened.wait_for(limit) == std::future_status::ready) {
      writer_ = opened.get();
      return writer_ >= 0;
    }
    // No reader came: become one, so that the waiting open returns.
    const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = opened.get();
    if (writer >= 0) close(writer);
    if (reader >= 0) close(reader);
    return false;
  }

  // The list file again for later reads; the held read gets the list and
  // its end.
  void Release() {
    if (!made_) return;
    made_ = false;
    const std::string next = path_ + ".next";
    testsupport::WriteFile(next, text_);
    std::filesystem::rename(next, path_);
    if (writer_ < 0) return;
    for (std::size_t done = 0; done < text_.size();) {
      const ssize_t n = write(writer_, text_.data() + done, text_.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(writer_);
    writer_ = -1;
  }

 private:
  std::string path_;
  std::string text_;
  bool made_ = false;
  int writer_ = -1;
};

}  // namespace catalogtest
