// The folder spooler: the embedded default where no print service runs.
// Its queues are described in <folder>/queues.json:
//   {"queues": [{"name": "Studio A4", "driver": "...", "port": "folder",
//                "default": true, "data": {"CustomCFGTimeStamp": 1765790000},
//                "output": "out/studio-a4"}]}
// `name` is required (it is also the printer name); `driver` absent means
// the name is the driver name; `default` absent is false; `data` holds the
// printer data values; `output` is relative to the folder unless absolute
// (absent: out/<encoded name>). Unknown members are ignored.
//
// A job is written to a hidden temporary file in the queue's output folder,
// ".job-<pid>-<start time>-XXXXXX" (platform/files/ProcessMark.h), and
// renamed to "<job number>-<document name>.pwg" by Finish, so a
// half-written job never appears there. The rename never replaces a file:
// when the name is taken, the next free number is used. Starting a job
// removes the partial files of engines that no longer run. The document
// name is encoded (FileNameEncoding.h) and cut at a character boundary so
// that the name fits the folder's file system; a job whose name cannot be
// made fails to start, before anything is rendered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/spooler/Spooler.h"

namespace platform {

// Parses queues.json text; false when it is not JSON or has no "queues"
// array. Elements without a non-empty string name are skipped.
bool ParseQueuesJson(const std::string& text, const std::string& folder,
                     std::vector<SpoolQueue>& queues);

inline constexpr char kPartialJobPrefix[] = ".job-";

class FolderSpooler final : public Spooler {
 public:
  explicit FolderSpooler(std::string folder);
  bool EnumerateQueues(std::vector<SpoolQueue>& queues) override;
  std::optional<SpoolQueue> FindQueue(const std::string& name) override;
  std::optional<std::string> DefaultQueueName() override;
  std::unique_ptr<SpoolJob> StartJob(const std::string& queueName,
                                     const SpoolJobOptions& options) override;
  const char* Kind() const override { return "folder"; }

  const std::string& Folder() const { return folder_; }

  // Moves the job counter up to used (never down).
  void AdvanceJobNumber(int used);

 private:
  int NextJobNumber(const std::string& outputFolder);
  std::string folder_;
};

}  // namespace platform
