/*
 * Names temporary files and folders after the process that made them, as prefix + "<pid>-<start
 * ticks>-" + six unique characters, so that a later process can tell whether the maker still runs
 * and remove what it left behind. The pid and start time come from /proc/<pid>/stat, and the start
 * time tells a reused pid from the original. Sweeping lists the matching names, parses each mark
 * and removes an entry only when its process is gone or has another start time; any doubt counts
 * as alive.
 */
#include "platform/files/ProcessMark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/DiskFull.h"

namespace platform {
namespace {

constexpr std::size_t kUniqueChars = 6;

// kUnknown covers every case /proc cannot settle, and MarkIsAlive treats it as alive.
enum class ProcState { kRunning, kGone, kUnknown };

// State and start time of a process from /proc/<pid>/stat. The command name
// (field 2) is in parentheses and may hold spaces and ')' itself, so the
// fields are counted from the last ')'.
ProcState ReadProcStat(int64_t pid, uint64_t& startTicks) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT or ESRCH means a missing process, and only when /proc itself is present; any
    // other error is kUnknown.
    if (errno != ENOENT && errno != ESRCH) return ProcState::kUnknown;
    // No such process, provided /proc itself is there.
    struct stat st {};
    return ::stat("/proc/self/stat", &st) == 0 ? ProcState::kGone : ProcState::kUnknown;
  }
  char buffer[1024];
  ssize_t n = 0;
  do {
    // The content is taken from a single read of up to 1023 bytes; fields beyond what it returns
    // count as missing, which gives kUnknown.
    n = ::read(fd, buffer, sizeof(buffer) - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // A process that ended between open and read reads as empty.
  if (n <= 0) return n == 0 ? ProcState::kGone : ProcState::kUnknown;
  const std::string_view text(buffer, static_cast<std::size_t>(n));
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos) return ProcState::kUnknown;
  // Fields after the name: state (3), ..., start time (22).
  std::string_view rest = text.substr(close + 1);
  std::vector<std::string_view> fields;
  // Collects fields 3 to 22 only: fields[0] is the state letter and fields[19] the start time.
  while (!rest.empty() && fields.size() < 20) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) break;
    rest = rest.substr(begin);
    const std::size_t end = rest.find(' ');
    fields.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (fields.size() < 20 || fields[0].empty()) return ProcState::kUnknown;
  const char state = fields[0].front();
  // Zombie and dead processes have ended even though their entry still exists.
  if (state == 'Z' || state == 'X' || state == 'x') return ProcState::kGone;
  const std::string_view start = fields[19];
  const auto parsed = std::from_chars(start.data(), start.data() + start.size(), startTicks);
  if (parsed.ec != std::errc() || parsed.ptr != start.data() + start.size())
    return ProcState::kUnknown;
  return ProcState::kRunning;
}

// Digits only, at least one, no sign.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  // At most 20 digits are accepted. Longer text is refused before parsing, and from_chars reports
  // overflow for a value that still does not fit T.
  if (text.empty() || text.size() > 20) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

std::string OwnMarkText() {
  const std::optional<ProcessMark> mark = OwnProcessMark();
  // Without /proc no name can be matched with its writer: pid 0 is never
  // taken for abandoned.
  return mark ? FormatMark(*mark) : std::string("0-0");
}

std::string WithSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

// The entries of folder whose names carry an abandoned mark of prefix.
template <typename Visit>
void ForEachAbandoned(const std::string& folder, std::string_view prefix, Visit visit) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::optional<ProcessMark> mark = ParseMarkedName(name, prefix);
    // Names are collected first and visited after closedir, so no removal happens while the folder
    // is being read.
    if (mark && !MarkIsAlive(*mark)) names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) visit(WithSlash(folder) + name);
}

}  // namespace

std::optional<ProcessMark> OwnProcessMark() {
  // The mark is computed once and kept in the static for the life of the process.
  static const std::optional<ProcessMark> own = [] { return ProcessMarkOf(::getpid()); }();
  // A forked child is another process: ask again there.
  if (own && own->pid != ::getpid()) return ProcessMarkOf(::getpid());
  return own;
}

std::optional<ProcessMark> ProcessMarkOf(int64_t pid) {
  uint64_t start = 0;
  if (pid <= 0 || ReadProcStat(pid, start) != ProcState::kRunning) return std::nullopt;
  return ProcessMark{pid, start};
}

std::string FormatMark(const ProcessMark& mark) {
  return std::to_string(mark.pid) + "-" + std::to_string(mark.startTicks);
}

bool MarkIsAlive(const ProcessMark& mark) {
  // A pid of 0 comes from the "0-0" mark written without /proc and is never treated as abandoned.
  if (mark.pid <= 0) return true;
  uint64_t start = 0;
  switch (ReadProcStat(mark.pid, start)) {
    case ProcState::kGone: return false;
    case ProcState::kUnknown: return true;
    // A running process with another start time has reused the pid, so the marked process is gone.
    case ProcState::kRunning: return start == mark.startTicks;
  }
  return true;
}

std::optional<ProcessMark> ParseMarkedName(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  // For example, with prefix "tmp-", the name "tmp-123-4567-Ab3xYz" leaves "123-4567-Ab3xYz". The
  // '-' before the last six characters is checked, the tail is dropped, and "123-4567" splits at
  // its first '-' into pid 123 and start 4567. The shortest accepted rest is "1-2-" plus six
  // characters, which is 10.
  std::string_view rest = name.substr(prefix.size());
  // "<pid>-<start>-XXXXXX"
  if (rest.size() < kUniqueChars + 4 || rest[rest.size() - kUniqueChars - 1] != '-')
    return std::nullopt;
  rest = rest.substr(0, rest.size() - kUniqueChars - 1);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  ProcessMark mark;
  if (!ParseNumber(rest.substr(0, dash), mark.pid) ||
      !ParseNumber(rest.substr(dash + 1), mark.startTicks)) {
    return std::nullopt;
  }
  return mark;
}

int OpenMarkedFile(const std::string& folder, const std::string& prefix, std::string& path) {
  // mkostemp replaces the trailing XXXXXX in place, which is why the full path is built first and
  // passed through data(). On failure the path is cleared and -1 is returned.
  path = WithSlash(folder) + prefix + OwnMarkText() + "-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    NoteFileError(errno);
    path.clear();
  }
  return fd;
}

std::string CreateMarkedFile(const std::string& folder, const std::string& prefix) {
  std::string path;
  const int fd = OpenMarkedFile(folder, prefix, path);
  // The created file stays on disk and only its descriptor is closed; an empty result means
  // failure.
  if (fd >= 0) ::close(fd);
  return path;
}

std::string MakeMarkedFolder(const std::string& folder, const std::string& prefix) {
  std::string path = WithSlash(folder) + prefix + OwnMarkText() + "-XXXXXX";
  // mkdtemp fills in the XXXXXX and creates the folder with mode 0700; on failure the error is
  // noted and an empty path returned.
  if (::mkdtemp(path.data()) == nullptr) {
    NoteFileError(errno);
    return {};
  }
  return path;
}

int SweepAbandonedFiles(const std::string& folder, std::string_view prefix) {
  int removed = 0;
  ForEachAbandoned(folder, prefix, [&removed](const std::string& path) {
    struct stat st {};
    // lstat keeps a symbolic link from counting as a regular file, so a link whose name carries a
    // mark is left in place.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  });
  return removed;
}

int SweepAbandonedFolders(const std::string& folder, std::string_view prefix) {
  int removed = 0;
  ForEachAbandoned(folder, prefix, [&removed](const std::string& path) {
    struct stat st {};
    // Never through a symbolic link, never another user's folder.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    std::error_code ec;
    // remove_all deletes the whole tree, and the error_code keeps it from throwing; a partial
    // removal is not counted.
    std::filesystem::remove_all(path, ec);
    if (!ec) ++removed;
  });
  return removed;
}

}  // namespace platform
