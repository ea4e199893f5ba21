// A private CUPS scheduler for tests: `cupsd -f` with its own configuration
// in a temporary folder, listening only on a domain socket there, with file
// devices allowed. Queues are added with the repository's queue tool over
// that socket. The scheduler is stopped (and waited for) on destruction.
// When it cannot start, Reason() says why and the test skips.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testcups {

class PrivateCups {
 public:
  PrivateCups() {
    const std::string d = dir_.path();
    socket_ = d + "/cups.sock";
    if (::access("/usr/sbin/cupsd", X_OK) != 0) {
      reason_ = "no /usr/sbin/cupsd (tools/install-deps.sh installs the scheduler)";
      return;
    }
    if (socket_.size() >= 100) {
      reason_ = "temporary folder path too long for a domain socket";
      return;
    }
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "ssl"})
      ::mkdir((d + "/" + sub).c_str(), 0755);
    const bool root = ::geteuid() == 0;
    if (root) {
      // The scheduler runs its helpers as lp; they need to reach the folder.
      ::chmod(d.c_str(), 0755);
      ::chmod((d + "/spool").c_str(), 0710);
      if (::chown((d + "/spool").c_str(), 0, 7) != 0) {
      }
      ::chmod((d + "/spool/tmp").c_str(), 01777);
    }
    testsupport::WriteFile(
        d + "/cupsd.conf",
        "Listen " + socket_ +
            "\n"
            "LogLevel warn\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    std::string files = "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                        "/spool/tmp\nCacheDir " + d + "/cache\nStateDir " + d +
                        "/state\nErrorLog " + d + "/log/error_log\nAccessLog " + d +
                        "/log/access_log\nPageLog " + d + "/log/page_log\nFileDevice Yes\n";
    if (root) files += "User lp\nGroup lp\nSandboxing relaxed\n";
    testsupport::WriteFile(d + "/cups-files.conf", files);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d + "/cupsd.conf").c_str(), "-s",
              (d + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) {
      reason_ = "fork failed";
      return;
    }
    // Wait for the socket to accept connections (the scheduler's start-up).
    for (int i = 0; i < 200; ++i) {
      struct stat st {};
      if (::stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        ready_ = true;
        break;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        reason_ = "cupsd exited at start-up: " + testsupport::ReadFile(d + "/log/error_log");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready_) reason_ = "cupsd did not open its socket";
  }

  ~PrivateCups() { Stop(); }

  // Ends the scheduler (a scheduler that goes away under a running job).
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Reason() const { return reason_; }
  const std::string& Socket() const { return socket_; }
  const std::string& Folder() const { return dir_.path(); }

  // Adds a queue for a driver name with the queue tool; output to `uri`.
  bool AddQueue(const std::string& name, const std::string& driver, const std::string& uri,
                bool isDefault) {
    const std::string tool = testsupport::SourceDir() + "/tools/cupsqueue/quillot-cups-queue";
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("CUPS_SERVER", socket_.c_str(), 1);
      std::vector<const char*> argv = {tool.c_str(), name.c_str(), driver.c_str(), uri.c_str()};
      if (isDefault) argv.push_back("--default");
      argv.push_back(nullptr);
      ::execv(tool.c_str(), const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

 private:
  testsupport::TempDir dir_;
  std::string socket_, reason_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace testcups
