// A driverless photo printer on loopback for the tests: ippeveprinter with
// an attributes file (photo-printer.conf, or a variant the test writes),
// the raster check as its print command, a spool folder and a folder where
// the check records each job. ippeveprinter needs a D-Bus system bus even
// with advertising off: a private dbus-daemon is started for it.
//
// The port is chosen by the kernel (bind to port 0) and the printer is
// started on it; when another process took the port meanwhile, the printer
// exits and the start is tried again on a new port. The printer is ready
// when its port accepts connections. Everything started is stopped (and
// waited for) on destruction. When something cannot start, Reason() says
// why and the test skips.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace drivertest {

// One job as the raster check recorded it (key=value lines).
using JobRecord = std::map<std::string, std::string>;

class TestPrinter {
 public:
  // conf: the attributes file's text; @PORT@ is replaced by the port.
  explicit TestPrinter(const std::string& conf = DefaultConf()) {
    const std::string d = dir_.path();
    std::filesystem::create_directories(d + "/spool");
    std::filesystem::create_directories(d + "/checks");
    if (::access("/usr/sbin/ippeveprinter", X_OK) != 0 ||
        ::access("/usr/bin/dbus-daemon", X_OK) != 0) {
      reason_ =
          "no ippeveprinter or dbus-daemon (tools/install-deps.sh installs cups-ipp-utils and "
          "dbus)";
      return;
    }
    if (!StartBus()) return;
    for (int attempt = 0; attempt < 5 && !ready_; ++attempt) Start(conf);
  }
  ~TestPrinter() {
    Stop();
    Kill(busPid_);
  }
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Reason() const { return reason_; }
  int Port() const { return port_; }
  std::string Uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print"; }
  std::string Checks() const { return dir_.path() + "/checks"; }
  const std::string& Folder() const { return dir_.path(); }

  // The printer goes away (a job in progress is lost with it).
  void Stop() {
    Kill(pid_);
    pid_ = -1;
  }

  // Records of every job the check saw, by job id.
  std::map<int, JobRecord> Jobs() const {
    std::map<int, JobRecord> out;
    for (const auto& e : std::filesystem::directory_iterator(Checks())) {
      if (e.path().extension() != ".txt") continue;
      JobRecord r;
      std::istringstream in(testsupport::ReadFile(e.path().string()));
      std::string line;
      while (std::getline(in, line))
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
          r[line.substr(0, eq)] = line.substr(eq + 1);
      out[std::stoi(e.path().stem().string())] = r;
    }
    return out;
  }

  // job-state of every job the printer knows (ipptool Get-Jobs), by job id.
  std::map<int, std::string> JobStates() const {
    const std::string test = dir_.path() + "/get-jobs.test";
    testsupport::WriteFile(
        test,
        "{ OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
        " ATTR charset attributes-charset utf-8\n"
        " ATTR naturalLanguage attributes-natural-language en\n"
        " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
        " ATTR keyword requested-attributes job-id,job-state\n STATUS successful-ok\n}\n");
    const std::string output = Run({"/usr/bin/ipptool", "-tv", Uri(), test});
    std::map<int, std::string> states;
    std::regex id(R"(job-id \(integer\) = (\d+))"), state(R"(job-state \(enum\) = ([a-z-]+))");
    int current = 0;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, id))
        current = std::stoi(m[1]);
      else if (std::regex_search(line, m, state) && current > 0)
        states[current] = m[1];
    }
    return states;
  }

  static std::string DefaultConf() {
    return testsupport::ReadFile(testsupport::SourceDir() + "/tests/driverless/photo-printer.conf");
  }

  // The attributes file with one attribute's line replaced (or removed when
  // `line` is empty): a variant of the photo printer.
  static std::string DefaultConfWith(const std::string& attribute, const std::string& line) {
    const std::regex pattern("ATTR [a-zA-Z]+ " + attribute + " [^\\n]*(\\n  [^\\n]*)*\\n");
    return std::regex_replace(DefaultConf(), pattern, line.empty() ? std::string() : line + "\n");
  }

 private:
  static void Kill(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }

  static std::string Run(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof(buffer))) > 0)
      out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
  }

  bool StartBus() {
    const std::string d = dir_.path();
    const std::string socket = d + "/bus";
    testsupport::WriteFile(
        d + "/bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>system</type><listen>unix:path=" +
            socket +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/>"
            "</policy></busconfig>\n");
    busPid_ = ::fork();
    if (busPid_ == 0) {
      ::setpgid(0, 0);
      if (std::FILE* f = std::freopen((d + "/bus.log").c_str(), "a", stderr)) (void)f;
      ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--nofork",
              ("--config-file=" + d + "/bus.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (std::filesystem::exists(socket)) {
        busAddress_ = "unix:path=" + socket;
        return true;
      }
      int status = 0;
      if (::waitpid(busPid_, &status, WNOHANG) == busPid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reason_ = "the private D-Bus daemon did not start";
    return false;
  }

  static int FreePort() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port = ntohs(addr.sin6_port);
    ::close(fd);
    return port;
  }

  static bool Accepts(int port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
  }

  void Start(const std::string& confText) {
    const std::string d = dir_.path();
    port_ = FreePort();
    if (port_ <= 0) {
      reason_ = "no free port";
      return;
    }
    std::string conf = confText;
    for (std::size_t at; (at = conf.find("@PORT@")) != std::string::npos;)
      conf.replace(at, 6, std::to_string(port_));
    testsupport::WriteFile(d + "/printer.conf", conf);
    const std::string check = testsupport::BinaryDir() + "/tests/driverless/quillot_raster_check";
    const std::string profile =
        testsupport::BinaryDir() + "/share/quillot/profiles/sRGB-IEC61966-2.1.icc";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
      ::setenv("RASTER_CHECK_DIR", (d + "/checks").c_str(), 1);
      const std::string log = d + "/printer.log";
      if (std::FILE* f = std::freopen(log.c_str(), "a", stderr)) (void)f;
      const std::string port = std::to_string(port_);
      ::execl("/usr/sbin/ippeveprinter", "ippeveprinter", "-r", "off", "-n", "localhost", "-p",
              port.c_str(), "-d", (d + "/spool").c_str(), "-a", (d + "/printer.conf").c_str(), "-i",
              profile.c_str(), "-c", check.c_str(), "PhotoJet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        reason_ = "ippeveprinter exited at start-up: " + testsupport::ReadFile(d + "/printer.log");
        return;
      }
      if (Accepts(port_)) {
        ready_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reason_ = "ippeveprinter did not open its port";
    Stop();
  }

  testsupport::TempDir dir_;
  std::string reason_, busAddress_;
  pid_t pid_ = -1, busPid_ = -1;
  int port_ = 0;
  bool ready_ = false;
};

}  // namespace drivertest
