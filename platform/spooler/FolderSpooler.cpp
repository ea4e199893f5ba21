#include "platform/spooler/FolderSpooler.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/files/DiskFull.h"
#include "platform/files/ProcessMark.h"
#include "platform/spooler/AtomicFile.h"
#include "platform/spooler/FileNameEncoding.h"

namespace platform {
namespace {

constexpr int kMaxJobNumber = 999999999;

std::string JoinFolder(const std::string& folder, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  if (folder.empty()) return path;
  return folder.back() == '/' ? folder + path : folder + "/" + path;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      NoteFileError(errno);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A document name as one file-name component of at most maxBytes bytes;
// never empty. Cut after encoding, at a character boundary.
std::string DocumentFileName(const std::string& documentName, std::size_t maxBytes) {
  std::string base = documentName;
  if (const std::size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
    base = base.substr(slash + 1);
  if (base.empty()) base = "job";
  const std::string encoded = EncodeFileNamePart(base);
  return std::string(CutFileNamePart(encoded, maxBytes));
}

// "<number>-<document>.pwg"
std::string OutputName(int number, const std::string& document) {
  return std::to_string(number) + "-" + document + ".pwg";
}

// The job number of an output name "<number>-...", 0 for other names.
long OutputNumber(const std::string& name) {
  std::size_t digits = 0;
  while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9')
    ++digits;
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
  return std::strtol(name.substr(0, digits).c_str(), nullptr, 10);
}

// Moves from to folder/<number>-<document>.pwg without ever replacing a file
// that is there: the next free number is taken instead. The number used,
// or -1.
int PublishWithoutReplacing(const std::string& from, const std::string& folder, int number,
                            const std::string& document) {
  for (int tries = 0; tries < 10000 && number > 0 && number < kMaxJobNumber; ++tries, ++number) {
    const std::string to = folder + "/" + OutputName(number, document);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return number;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A file system without the exclusive rename: a hard link fails on an
    // existing name just the same.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return number;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

class FolderSpoolJob final : public SpoolJob {
 public:
  FolderSpoolJob(FolderSpooler& spooler, int fd, std::string tempPath, std::string folder,
                 std::string document, int jobId)
      : spooler_(spooler),
        fd_(fd),
        tempPath_(std::move(tempPath)),
        folder_(std::move(folder)),
        document_(std::move(document)),
        jobId_(jobId) {}
  ~FolderSpoolJob() override { Cancel(); }

  bool Write(const void* data, size_t size) override {
    if (fd_ < 0) return false;
    if (size == 0) return true;
    if (!WriteAll(fd_, data, size)) {
      failed_ = true;
      return false;
    }
    written_ += size;
    StartWriteBack();
    return true;
  }

  bool Finish() override {
    if (fd_ < 0) return false;
    bool ok = !failed_ && ::fsync(fd_) == 0;
    if (!ok) NoteFileError(errno);
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok) {
      const int used = PublishWithoutReplacing(tempPath_, folder_, jobId_, document_);
      ok = used > 0;
      // A number taken by a file that the counter did not know: later jobs
      // start past it.
      if (ok && used != jobId_) spooler_.AdvanceJobNumber(used);
      if (ok) jobId_ = used;
    }
    if (!ok) ::unlink(tempPath_.c_str());
    done_ = true;
    return ok;
  }

  void Cancel() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!done_) {
      ::unlink(tempPath_.c_str());
      done_ = true;
    }
  }

  int JobId() const override { return jobId_; }

 private:
  // The document is made durable before it is published (Finish). Starting
  // the disk writes of each finished stretch while the page is still being
  // rendered leaves that last flush little to wait for. Advisory: a file
  // system that cannot do it still gets the flush.
  void StartWriteBack() {
    constexpr off_t kStretch = off_t{4} << 20;
    if (written_ - queued_ < kStretch) return;
    const off_t end = written_ - written_ % kStretch;
    ::sync_file_range(fd_, queued_, end - queued_, SYNC_FILE_RANGE_WRITE);
    queued_ = end;
  }

  FolderSpooler& spooler_;
  int fd_;
  std::string tempPath_, folder_, document_;
  int jobId_;
  bool failed_ = false;
  bool done_ = false;
  off_t written_ = 0;  // bytes written so far
  off_t queued_ = 0;   // bytes whose disk writes have been started
};

}  // namespace

bool ParseQueuesJson(const std::string& text, const std::string& folder,
                     std::vector<SpoolQueue>& queues) {
  queues.clear();
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  const auto list = root.find("queues");
  if (list == root.end() || !list->is_array()) return false;
  for (const nlohmann::json& q : *list) {
    if (!q.is_object()) continue;
    const auto name = q.find("name");
    if (name == q.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
      continue;
    SpoolQueue queue;
    queue.name = name->get<std::string>();
    queue.printerName = queue.name;
    queue.driverName = queue.name;
    queue.port = "folder";
    if (auto d = q.find("driver");
        d != q.end() && d->is_string() && !d->get_ref<const std::string&>().empty())
      queue.driverName = d->get<std::string>();
    if (auto p = q.find("port"); p != q.end() && p->is_string()) queue.port = p->get<std::string>();
    // A driverless printer named by its ipp:// or ipps:// address.
    if (auto u = q.find("uri"); u != q.end() && u->is_string()) queue.port = u->get<std::string>();
    if (auto d = q.find("default"); d != q.end() && d->is_boolean())
      queue.isDefault = d->get<bool>();
    if (auto data = q.find("data"); data != q.end() && data->is_object()) {
      for (auto it = data->begin(); it != data->end(); ++it) {
        if (it->is_number_integer())
          queue.data[it.key()] = it->get<int64_t>();
        else if (it->is_number_float() && it->get<double>() >= -9.2e18 &&
                 it->get<double>() <= 9.2e18)
          queue.data[it.key()] = static_cast<int64_t>(it->get<double>());
      }
    }
    std::string output = "out/" + EncodeFileNamePart(queue.name);
    if (auto o = q.find("output");
        o != q.end() && o->is_string() && !o->get_ref<const std::string&>().empty())
      output = o->get<std::string>();
    queue.outputFolder = JoinFolder(folder, output);
    queues.push_back(std::move(queue));
  }
  return true;
}

FolderSpooler::FolderSpooler(std::string folder) : folder_(std::move(folder)) {}

bool FolderSpooler::EnumerateQueues(std::vector<SpoolQueue>& queues) {
  queues.clear();
  try {
    std::ifstream in(JoinFolder(folder_, "queues.json"), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    return ParseQueuesJson(text.str(), folder_, queues);
  } catch (const nlohmann::json::exception&) {
    // queues.json is outside input: members of unexpected types make it
    // unreadable as a whole.
    queues.clear();
    return false;
  }
}

std::optional<SpoolQueue> FolderSpooler::FindQueue(const std::string& name) {
  std::vector<SpoolQueue> queues;
  if (!EnumerateQueues(queues)) return std::nullopt;
  for (SpoolQueue& q : queues)
    if (q.name == name) return std::move(q);
  return std::nullopt;
}

std::optional<std::string> FolderSpooler::DefaultQueueName() {
  std::vector<SpoolQueue> queues;
  if (!EnumerateQueues(queues)) return std::nullopt;
  for (const SpoolQueue& q : queues)
    if (q.isDefault) return q.name;
  return std::nullopt;
}

namespace {

// The counter's text: decimal digits and a line feed. Anything else (an
// empty or torn file from an engine killed while writing it, which older
// engines could leave) reads as unknown.
std::optional<long> ParseCounter(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9) return std::nullopt;
  const std::string rest = text.substr(digits);
  if (!rest.empty() && rest != "\n") return std::nullopt;
  return std::strtol(text.substr(0, digits).c_str(), nullptr, 10);
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  text.resize(32);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The highest job number among the outputs of a folder.
long HighestOutputNumber(const std::string& folder) {
  long highest = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    highest = std::max(highest, OutputNumber(it->path().filename().string()));
  }
  return highest;
}

// Holds the exclusive lock of <folder>/.job-number.lock while alive. The
// counter itself is replaced on every job, so it cannot carry the lock.
class CounterLock {
 public:
  explicit CounterLock(const std::string& folder)
      : fd_(::open(JoinFolder(folder, ".job-number.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                   0644)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~CounterLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  CounterLock(const CounterLock&) = delete;
  CounterLock& operator=(const CounterLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

}  // namespace

// Job numbers come from <folder>/.job-number, read and advanced under an
// exclusive lock so that two engines never hand out the same number, and
// replaced atomically (a new file flushed and renamed over it), so a kill
// at any moment leaves the old or the new number. A counter that cannot be
// read restarts past the highest number in the queue's output folder.
int FolderSpooler::NextJobNumber(const std::string& outputFolder) {
  CounterLock lock(folder_);
  if (!lock.Locked()) return -1;
  const std::string path = JoinFolder(folder_, ".job-number");
  long last = ParseCounter(ReadSmallFile(path)).value_or(-1);
  if (last < 0) last = HighestOutputNumber(outputFolder);
  if (last >= kMaxJobNumber - 1) last = 0;
  const int number = static_cast<int>(last + 1);
  if (!WriteFileAtomically(path, std::to_string(number) + "\n")) return -1;
  return number;
}

void FolderSpooler::AdvanceJobNumber(int used) {
  CounterLock lock(folder_);
  if (!lock.Locked()) return;
  const std::string path = JoinFolder(folder_, ".job-number");
  const std::optional<long> last = ParseCounter(ReadSmallFile(path));
  if (last && *last >= used) return;
  WriteFileAtomically(path, std::to_string(used) + "\n");
}

std::unique_ptr<SpoolJob> FolderSpooler::StartJob(const std::string& queueName,
                                                  const SpoolJobOptions& options) {
  std::optional<SpoolQueue> queue = FindQueue(queueName);
  if (!queue) return nullptr;
  std::error_code ec;
  std::filesystem::create_directories(queue->outputFolder, ec);
  if (!std::filesystem::is_directory(queue->outputFolder, ec)) return nullptr;
  const std::string& folder = queue->outputFolder;
  // The output name must be possible before anything is rendered: it is
  // cut to what the folder's file system takes, room left for the largest
  // job number, and the whole path must stay within the path limit.
  const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit = nameMax > 0 ? static_cast<std::size_t>(nameMax) : kMaxFileNameBytes;
  const std::size_t fixed = std::to_string(kMaxJobNumber).size() + std::string("-.pwg").size();
  if (limit <= fixed) return nullptr;
  const std::string document = DocumentFileName(options.documentName, limit - fixed);
  if (document.empty() || folder.size() + 1 + fixed + document.size() >= PATH_MAX) return nullptr;
  // Partial jobs of engines killed while spooling.
  SweepAbandonedFiles(folder, kPartialJobPrefix);
  std::string temp;
  const int fd = OpenMarkedFile(folder, kPartialJobPrefix, temp);
  if (fd < 0) return nullptr;
  // Until the job owns them, the descriptor and the partial file go on
  // every way out, an exception's included.
  struct PartialFile {
    int fd;
    const std::string& path;
    bool owned = false;
    ~PartialFile() {
      if (owned) return;
      ::close(fd);
      ::unlink(path.c_str());
    }
  } partial{fd, temp};
  const int number = NextJobNumber(folder);
  if (number <= 0) return nullptr;
  auto job = std::make_unique<FolderSpoolJob>(*this, fd, temp, folder, document, number);
  partial.owned = true;
  return job;
}

std::unique_ptr<Spooler> OpenFolderSpooler(const std::string& folder) {
  return std::make_unique<FolderSpooler>(folder);
}

}  // namespace platform
