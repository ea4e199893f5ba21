// quillot-studio: the local web application. Starts one engine, listens on
// loopback and prints the address (with its access token) to open.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "studio/server/HttpServer.h"
#include "studio/server/RememberedSettings.h"
#include "studio/server/StudioService.h"
#include "studio/session/WorkFolder.h"

namespace {

namespace fs = std::filesystem;

// The text printed for --help and after an unknown option.
const char kUsage[] =
    "usage: quillot-studio [options]\n"
    "\n"
    "Starts Quillot Studio and prints the address to open in a browser.\n"
    "\n"
    "  --library DIR     a folder of photographs to offer (repeatable; default: the\n"
    "                    XDG pictures folder)\n"
    "  --host ADDRESS    address to listen on (default 127.0.0.1, this machine only)\n"
    "  --port N          port (default: any free port)\n"
    "  --web DIR         the front end's folder (default: the installed one)\n"
    "  --engine PATH     renderhost to run\n"
    "  --catalog DIR     the printer catalogue's cache (default $XDG_CACHE_HOME/quillot/catalog)\n"
    "  --state FILE      where the last printer, paper and media are remembered\n"
    "                    (default $XDG_STATE_HOME/quillot/studio.json)\n"
    "  --max-upload MB   largest photograph that may be uploaded (default 200)\n"
    "  -h, --help        show this text\n";

// XDG_PICTURES_DIR of ~/.config/user-dirs.dirs, else ~/Pictures.
std::string PicturesFolder() {
  const char* home = std::getenv("HOME");
  // Without an absolute HOME the answer is empty, and that empty string then becomes the only
  // library root.
  if (home == nullptr || *home != '/') return {};
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when it is absolute; otherwise ~/.config is used.
  const std::string dirs =
      (config != nullptr && *config == '/' ? std::string(config) : std::string(home) + "/.config") +
      "/user-dirs.dirs";
  std::ifstream in(dirs);
  // A missing or unreadable file leaves this loop empty and falls through to ~/Pictures.
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // Only lines that begin with the key and end with a quote are taken. The value is what lies
    // between the quotes.
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // Only a leading $HOME is expanded: "$HOME/Photos" becomes home + "/Photos".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // A value that is still not absolute is skipped, and later lines are tried.
    if (!value.empty() && value[0] == '/') return value;
  }
  return std::string(home) + "/Pictures";
}

int Main(int argc, char** argv) {
  // The codes start at 1000 so they cannot be mistaken for the short option 'h' or for the ':' and
  // '?' answers.
  enum { kLibrary = 1000, kHost, kPort, kWeb, kEngine, kCatalog, kState, kMaxUpload };
  static const option kLong[] = {{"library", required_argument, nullptr, kLibrary},
                                 {"host", required_argument, nullptr, kHost},
                                 {"port", required_argument, nullptr, kPort},
                                 {"web", required_argument, nullptr, kWeb},
                                 {"engine", required_argument, nullptr, kEngine},
                                 {"catalog", required_argument, nullptr, kCatalog},
                                 {"state", required_argument, nullptr, kState},
                                 {"max-upload", required_argument, nullptr, kMaxUpload},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  studio::ServiceOptions service;
  studio::HttpOptions http;
  // Defaults are set before parsing so that the options given override them.
  http.webFolder = studio::WebAssets::DefaultFolder();
  service.stateFile = studio::DefaultStateFile();
  // Silences getopt's own messages. The leading ':' in the option string makes a missing value
  // return ':' rather than '?'.
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":h", kLong, nullptr);
    if (c == -1) break;
    // Used only by the missing-value and unknown-option messages below.
    const std::string name = argv[optind - 1];
    char* end = nullptr;
    switch (c) {
      case kLibrary: service.libraryRoots.emplace_back(optarg); break;
      case kHost: http.host = optarg; break;
      case kPort:
        errno = 0;
        // errno catches overflow and *end catches trailing text. Port 0 asks for any free port.
        http.port = static_cast<int>(std::strtol(optarg, &end, 10));
        if (errno != 0 || *end != '\0' || http.port < 0 || http.port > 65535) {
          std::cerr << "quillot-studio: --port needs a number from 0 to 65535\n";
          return 2;
        }
        break;
      case kWeb: http.webFolder = optarg; break;
      case kEngine: service.engine.enginePath = optarg; break;
      case kCatalog: service.catalogFolder = optarg; break;
      case kState: service.stateFile = optarg; break;
      case kMaxUpload: {
        errno = 0;
        const long mb = std::strtol(optarg, &end, 10);
        if (errno != 0 || *end != '\0' || mb < 1 || mb > 4096) {
          std::cerr << "quillot-studio: --max-upload needs megabytes from 1 to 4096\n";
          return 2;
        }
        // Megabytes become bytes: 200 gives 209715200.
        service.maxUploadBytes = static_cast<uint64_t>(mb) << 20;
        break;
      }
      case 'h': std::cout << kUsage; return 0;
      case ':': std::cerr << "quillot-studio: " << name << " needs a value\n"; return 2;
      default: std::cerr << "quillot-studio: unknown option " << name << "\n" << kUsage; return 2;
    }
  }
  // Positional arguments are refused.
  if (optind < argc) {
    std::cerr << "quillot-studio: unexpected argument " << argv[optind] << "\n";
    return 2;
  }
  if (service.libraryRoots.empty()) service.libraryRoots.push_back(PicturesFolder());
  // An empty answer means the cache folder could not be made.
  if (service.catalogFolder.empty()) service.catalogFolder = studio::UserCacheFolder("catalog");
  if (service.catalogFolder.empty()) {
    std::cerr << "quillot-studio: cannot make the catalogue folder; use --catalog DIR\n";
    return 1;
  }

  // SIGINT and SIGTERM end the server through one waiting thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any thread exists, so every thread started later inherits the mask. SIGINT and
  // SIGTERM then stay pending until the waiter's sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared before the service and the server, so it outlives both.
  const studio::WorkFolder session("quillot-studio");
  if (session.Path().empty()) {
    std::cerr << "quillot-studio: cannot make a session folder in $TMPDIR\n";
    return 1;
  }
  service.sessionFolder = session.Path();
  std::string error;
  studio::StudioService studio(service);
  if (!studio.Start(error)) {
    std::cerr << "quillot-studio: " << error << '\n';
    return 1;
  }
  studio::HttpServer server(studio, http);
  if (!server.Bind(error)) {
    std::cerr << "quillot-studio: " << error << '\n';
    return 1;
  }
  // Empty when DefaultFolder found nothing and --web was not given. The server is still started.
  if (http.webFolder.empty()) {
    std::cerr << "quillot-studio: no front end found (built with QUILLOT_STUDIO_WEB=OFF?); "
                 "only the API answers\n";
  }
  std::cout << "Quillot Studio is running. Open this address in your browser:\n"
            << "  " << server.Url() << "\n"
            << "Press Ctrl-C to stop." << std::endl;
  // Takes stopSignals by value. The server reference stays valid because the thread is joined
  // before Main returns.
  std::thread waiter([&server, stopSignals]() {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  // Blocks until Stop is called or serving fails.
  const bool served = server.Run();
  // Wake the waiter when serving ended by itself: the signal is blocked in
  // every thread, so the waiter's sigwait takes it.
  if (waiter.joinable()) {
    // Sent to the whole process. Because the signal is blocked everywhere, it cannot end the
    // process; it stays pending until the waiter takes it. If the waiter already ended on a real
    // signal, this one simply stays pending.
    kill(getpid(), SIGTERM);
    waiter.join();
  }
  std::cout << "Quillot Studio stopped." << std::endl;
  // Exit status 0 only when Run reports success. Usage errors above give 2, and start-up failures
  // give 1.
  return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // An exception escaping Main is reported on stderr and gives exit status 1.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quillot-studio: " << e.what() << '\n';
  }
  return 1;
}
