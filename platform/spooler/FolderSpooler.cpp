#include "platform/spooler/FolderSpooler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/spooler/FileNameEncoding.h"

namespace platform {
namespace {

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
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A document name as one file-name component; never empty.
std::string DocumentFileName(const std::string& documentName) {
  std::string base = documentName;
  if (const std::size_t slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
  if (base.empty()) base = "job";
  if (base.size() > 120) base.resize(120);
  return EncodeFileNamePart(base);
}

class FolderSpoolJob final : public SpoolJob {
 public:
  FolderSpoolJob(int fd, std::string tempPath, std::string finalPath, int jobId)
      : fd_(fd), tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath)), jobId_(jobId) {}
  ~FolderSpoolJob() override { Cancel(); }

  bool Write(const void* data, size_t size) override {
    if (fd_ < 0) return false;
    if (size == 0) return true;
    if (!WriteAll(fd_, data, size)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  bool Finish() override {
    if (fd_ < 0) return false;
    bool ok = !failed_ && ::fsync(fd_) == 0;
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok) ok = ::rename(tempPath_.c_str(), finalPath_.c_str()) == 0;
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
  int fd_;
  std::string tempPath_, finalPath_;
  int jobId_;
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace

bool ParseQueuesJson(const std::string& text, const std::string& folder, std::vector<SpoolQueue>& queues) {
  queues.clear();
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  const auto list = root.find("queues");
  if (list == root.end() || !list->is_array()) return false;
  for (const nlohmann::json& q : *list) {
    if (!q.is_object()) continue;
    const auto name = q.find("name");
    if (name == q.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
    SpoolQueue queue;
    queue.name = name->get<std::string>();
    queue.printerName = queue.name;
    queue.driverName = queue.name;
    queue.port = "folder";
    if (auto d = q.find("driver"); d != q.end() && d->is_string() && !d->get_ref<const std::string&>().empty())
      queue.driverName = d->get<std::string>();
    if (auto p = q.find("port"); p != q.end() && p->is_string()) queue.port = p->get<std::string>();
    // A driverless printer named by its ipp:// or ipps:// address.
    if (auto u = q.find("uri"); u != q.end() && u->is_string()) queue.port = u->get<std::string>();
    if (auto d = q.find("default"); d != q.end() && d->is_boolean()) queue.isDefault = d->get<bool>();
    if (auto data = q.find("data"); data != q.end() && data->is_object()) {
      for (auto it = data->begin(); it != data->end(); ++it) {
        if (it->is_number_integer()) queue.data[it.key()] = it->get<int64_t>();
        else if (it->is_number_float() && it->get<double>() >= -9.2e18 && it->get<double>() <= 9.2e18)
          queue.data[it.key()] = static_cast<int64_t>(it->get<double>());
      }
    }
    std::string output = "out/" + EncodeFileNamePart(queue.name);
    if (auto o = q.find("output"); o != q.end() && o->is_string() && !o->get_ref<const std::string&>().empty())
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
  } catch (...) {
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

// Job numbers come from <folder>/.job-number, read and advanced under an
// exclusive lock so that two engines never hand out the same number.
int FolderSpooler::NextJobNumber() {
  const std::string path = JoinFolder(folder_, ".job-number");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  int number = -1;
  if (::flock(fd, LOCK_EX) == 0) {
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer) - 1, 0);
    long last = n > 0 ? std::strtol(buffer, nullptr, 10) : 0;
    if (last < 0 || last >= 999999999) last = 0;
    number = static_cast<int>(last + 1);
    const std::string text = std::to_string(number) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      number = -1;
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return number;
}

std::unique_ptr<SpoolJob> FolderSpooler::StartJob(const std::string& queueName, const SpoolJobOptions& options) {
  try {
    std::optional<SpoolQueue> queue = FindQueue(queueName);
    if (!queue) return nullptr;
    std::error_code ec;
    std::filesystem::create_directories(queue->outputFolder, ec);
    if (!std::filesystem::is_directory(queue->outputFolder)) return nullptr;
    const int number = NextJobNumber();
    if (number <= 0) return nullptr;
    std::string temp = queue->outputFolder + "/.job-" + std::to_string(number) + "-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    const std::string finalPath =
        queue->outputFolder + "/" + std::to_string(number) + "-" + DocumentFileName(options.documentName) + ".pwg";
    return std::make_unique<FolderSpoolJob>(fd, temp, finalPath, number);
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<Spooler> OpenFolderSpooler(const std::string& folder) {
  return std::make_unique<FolderSpooler>(folder);
}

}  // namespace platform
