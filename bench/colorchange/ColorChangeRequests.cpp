// Drives one long-running renderhost as the front end does and measures the
// colour-change commands against DecodeImage of the same photograph in the
// same run: DecodeImage at max size 2000 writes the raw pair, then each
// preview and single-colour command is sent in turn, round after round.
//
//   bench_colorchange [--renderhost PATH] [--repeat N] [--printer ICC]
//                     [--workdir DIR] PHOTO.jpg
//
// Reports the median wall time and the engine's CPU time per request, and
// the ratios to DecodeImage with their goals.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string FormEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

class Engine {
 public:
  bool Start(const std::string& path) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toEngine_ = in[1];
    fromEngine_ = out[0];
    return rc == 0;
  }

  // Sends one request and waits for its reply line; false on timeout or end.
  bool Call(const std::string& command, const std::string& json, std::string& reply) {
    const std::string line = command + "," + FormEncode(json) + "\n";
    if (write(toEngine_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return false;
    }
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        reply = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      pollfd p{fromEngine_, POLLIN, 0};
      if (poll(&p, 1, 120000) <= 0) return false;
      char chunk[65536];
      const ssize_t n = read(fromEngine_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Peak resident set of the engine so far, in KiB (VmHWM).
  long PeakRssKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == "VmHWM:") {
        long kib = 0;
        status >> kib;
        return kib;
      }
      status.ignore(1 << 16, '\n');
    }
    return -1;
  }

  // User plus system CPU time of the engine so far, in milliseconds.
  double CpuMs() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t pos = close + 2;
    while (pos < text.size()) {
      const auto space = text.find(' ', pos);
      fields.push_back(text.substr(pos, space - pos));
      if (space == std::string::npos) break;
      pos = space + 1;
    }
    if (fields.size() < 13) return 0;
    // Fields 14 and 15 of the line (utime, stime) follow the state at index 0.
    const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  int Stop() {
    if (toEngine_ >= 0) close(toEngine_);
    toEngine_ = -1;
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    if (fromEngine_ >= 0) close(fromEngine_);
    fromEngine_ = -1;
    pid_ = -1;
    return status;
  }

  ~Engine() { Stop(); }

 private:
  pid_t pid_ = -1;
  int toEngine_ = -1;
  int fromEngine_ = -1;
  std::string buffer_;
};

// The percent-encoded reply carries RESULT_KEY; 0 means success.
bool ReplySucceeded(const std::string& reply) {
  std::string text;
  for (size_t i = 0; i + 2 < reply.size(); i += 3) {
    text.push_back(static_cast<char>(std::strtol(reply.substr(i + 1, 2).c_str(), nullptr, 16)));
  }
  return text.find("\"RESULT_KEY\":0") != std::string::npos;
}


struct Timing {
  double first = 0;  // the first request, before any transform was kept
  std::vector<double> wall;
  std::vector<double> cpu;
  double Median(std::vector<double> v) const {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

std::string ColorList(int count) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) {
    const int color = ((i * 37) & 0xFF) << 16 | ((i * 91 + 13) & 0xFF) << 8 | ((255 - i * 4) & 0xFF);
    if (i > 0) list += ",";
    list += "{\"JKEY_CONVERT_SRC_COLOR\":" + std::to_string(color) + "}";
  }
  return list + "]";
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string renderhost = QUILLOT_RENDERHOST_PATH;
  std::string workdir = "/tmp";
  std::string printer;
  std::string photo;
  int repeat = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--renderhost" && i + 1 < argc) {
      renderhost = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--workdir" && i + 1 < argc) {
      workdir = argv[++i];
    } else if (a == "--printer" && i + 1 < argc) {
      printer = argv[++i];
    } else {
      photo = a;
    }
  }
  if (photo.empty() || printer.empty()) {
    std::fprintf(stderr, "usage: bench_colorchange --printer ICC [--repeat N] [--workdir DIR] PHOTO\n");
    return 2;
  }
  // The front end's data folder: the photograph's files in one folder, the
  // driver data (printer list and enhancement description) beside it.
  const std::string folder = workdir + "/photo";
  const std::string driverData = workdir + "/vexStrage";
  mkdir(folder.c_str(), 0755);
  mkdir(driverData.c_str(), 0755);
  WriteText(driverData + "/PrinterListCache.json",
            "{\"PrinterList\":[{\"PrinterID\":\"Bench\",\"InkSetID\":1}],\"DefaultPrinter\":0}");
  WriteText(driverData + "/QEN_Bench_IK_1.json", "{\"Version\":\"10\"}");

  const std::string paths =
      "\"JKEY_COLOR_RAW_IMAGE_PATH\":" + JsonString(folder + "/color.raw") +
      ",\"JKEY_GRAY_RAW_IMAGE_PATH\":" + JsonString(folder + "/gray.raw") +
      ",\"JKEY_EXIF_JSON_PATH\":" + JsonString(folder + "/exif.json") +
      ",\"JKEY_ORIGINAL_IMAGE_PATH\":" + JsonString(photo);
  const std::string decode = "{" + paths + ",\"JKEY_RAW_MAX_SIZE\":2000" +
                             ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(folder + "/preview.raw") + "}";

  Engine engine;
  if (!engine.Start(renderhost)) {
    std::fprintf(stderr, "cannot start %s\n", renderhost.c_str());
    return 1;
  }
  std::string reply;
  if (!engine.Call("DecodeImage", decode, reply) || !ReplySucceeded(reply)) {
    std::fprintf(stderr, "DecodeImage failed for %s\n", photo.c_str());
    return 1;
  }
  // The raw size the decode reported.
  std::string text;
  for (size_t i = 0; i + 2 < reply.size(); i += 3)
    text.push_back(static_cast<char>(std::strtol(reply.substr(i + 1, 2).c_str(), nullptr, 16)));
  const auto number = [&text](const char* key) {
    const auto at = text.find(std::string("\"") + key + "\":");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(key) + 3);
  };
  const int width = number("JKEY_RAW_IMAGE_WIDTH");
  const int height = number("JKEY_RAW_IMAGE_HEIGHT");
  const std::string size = ",\"JKEY_RAW_IMAGE_WIDTH\":" + std::to_string(width) +
                           ",\"JKEY_RAW_IMAGE_HEIGHT\":" + std::to_string(height);
  const std::string dst = ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(folder + "/out.raw");
  const std::string tonr =
      ",\"JKEY_TONR_VALUE\":{\"JKEY_TONR_CIRCLE_X\":40,\"JKEY_TONR_CIRCLE_Y\":-20,\"JKEY_TONR_GAMMA\":200}";
  const std::string colors = ",\"JKEY_CONVERT_SRC_COLOR_LIST\":" + ColorList(64);
  const std::string proof = ",\"JKEY_CM_OUT_PROFILE_PATH\":" + JsonString(printer) +
                            ",\"JKEY_CM_RENDERING_INTENT\":0,\"JKEY_CM_BLACKPOINTREVISION\":true";

  const std::vector<std::pair<std::string, std::string>> requests = {
      {"DecodeImage", decode},
      {"UpdateCMM", "{" + paths + size + dst + proof + "}"},
      {"UpdateTONR", "{" + paths + size + dst + tonr + "}"},
      {"UpdateVibrant", "{" + paths + size + dst +
                            ",\"JKEY_PAGE_COLOR_TYPE\":4,\"JKEY_PRINTER_QUEUE_NAME\":\"Bench\"}"},
      {"UpdateDirectColor", "{" + paths + size + dst + ",\"JKEY_DIRECT_INTENT\":0}"},
      {"UpdateGrayscale", "{" + paths + size + dst + "}"},
      {"GetAppliedGrayScale", "{" + colors.substr(1) + "}"},
      {"GetAppliedTONRColor", "{" + colors.substr(1) + tonr + "}"},
      {"GetAppliedMatchingColor", "{" + colors.substr(1) + proof + "}"},
      {"GetAppliedVibrantColor", "{" + colors.substr(1) + "}"},
  };
  std::map<std::string, Timing> timings;
  for (int r = 0; r <= repeat; ++r) {  // round 0 warms up
    for (const auto& [command, json] : requests) {
      const double cpu0 = engine.CpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = engine.Call(command, json, reply) && ReplySucceeded(reply);
      const auto t1 = std::chrono::steady_clock::now();
      const double cpu1 = engine.CpuMs();
      if (!ok) {
        std::fprintf(stderr, "%s failed\n", command.c_str());
        return 1;
      }
      if (r == 0) {
        timings[command].first = std::chrono::duration<double, std::milli>(t1 - t0).count();
        continue;
      }
      timings[command].wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      timings[command].cpu.push_back(cpu1 - cpu0);
    }
  }
  engine.Stop();

  const std::string name = photo.substr(photo.find_last_of('/') + 1);
  std::printf("%s decoded to %dx%d; medians of %d rounds, wall (engine cpu)\n", name.c_str(), width,
              height, repeat);
  for (const auto& [command, json] : requests) {
    const Timing& t = timings[command];
    std::printf("  %-24s %8.2f ms (%7.1f ms), first request %.2f ms\n", command.c_str(),
                t.Median(t.wall), t.Median(t.cpu), t.first);
  }
  const Timing& d = timings["DecodeImage"];
  const auto ratio = [&](const char* command, double goal) {
    const Timing& t = timings[command];
    std::printf("  %-24s / DecodeImage = %.2f (cpu %.2f) [goal <= %.1f]\n", command,
                t.Median(t.wall) / d.Median(d.wall), t.Median(t.cpu) / std::max(1.0, d.Median(d.cpu)),
                goal);
  };
  ratio("UpdateCMM", 0.5);
  ratio("UpdateTONR", 0.5);
  ratio("UpdateVibrant", 1.0);
  for (const char* command : {"GetAppliedGrayScale", "GetAppliedTONRColor", "GetAppliedMatchingColor",
                              "GetAppliedVibrantColor"}) {
    std::printf("  %-24s 64 colours: %.3f ms [goal <= 2 ms]\n", command,
                timings[command].Median(timings[command].wall));
  }
  return 0;
}
