// Drives one long-running renderhost with DecodeImage requests, as the front
// end does, and reports the time per request and the engine's peak resident
// memory. Also writes the synthetic test photograph.
//
//   bench_decode_requests make-jpeg OUT.jpg WIDTH HEIGHT QUALITY
//   bench_decode_requests requests [--renderhost PATH] [--repeat N] [--max SIZE]
//                                  [--workdir DIR] PHOTO.jpg...
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE

extern char** environ;

namespace {

// A smooth, photo-like picture (gradients, soft shapes, a little texture),
// so that the JPEG's size and decode cost resemble a camera image.
bool MakeJpeg(const std::string& path, int w, int h, int quality) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct cinfo {};
  jpeg_error_mgr jerr {};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  uint32_t noise = 12345;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 15) - 8;
      const double fx = static_cast<double>(x) / w;
      const double fy = static_cast<double>(y) / h;
      const double blob = std::exp(-((fx - 0.6) * (fx - 0.6) + (fy - 0.4) * (fy - 0.4)) * 12.0);
      const double ripple = std::sin(x * 0.02 + std::cos(y * 0.015) * 3.0);
      row[x * 3] = static_cast<uint8_t>(std::clamp(60 + 150 * blob + 20 * ripple + n, 0.0, 255.0));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(90 + 100 * fy + 25 * ripple + n, 0.0, 255.0));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(180 - 120 * fy + 30 * blob + n, 0.0, 255.0));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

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

int Requests(int argc, char** argv) {
  std::string renderhost = QUILLOT_RENDERHOST_PATH;
  std::string workdir = "/tmp";
  int repeat = 10;
  int maxSize = 2000;
  std::vector<std::string> photos;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--renderhost" && i + 1 < argc) {
      renderhost = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--max" && i + 1 < argc) {
      maxSize = std::atoi(argv[++i]);
    } else if (a == "--workdir" && i + 1 < argc) {
      workdir = argv[++i];
    } else {
      photos.push_back(a);
    }
  }
  Engine engine;
  if (!engine.Start(renderhost)) {
    std::fprintf(stderr, "cannot start %s\n", renderhost.c_str());
    return 1;
  }
  const long rssAtStart = engine.PeakRssKiB();
  int failures = 0;
  for (const std::string& photo : photos) {
    const std::string base = workdir + "/out";
    const std::string json = "{\"JKEY_ORIGINAL_IMAGE_PATH\":" + JsonString(photo) +
                             ",\"JKEY_RAW_MAX_SIZE\":" + std::to_string(maxSize) +
                             ",\"JKEY_COLOR_RAW_IMAGE_PATH\":" + JsonString(base + "_color.raw") +
                             ",\"JKEY_GRAY_RAW_IMAGE_PATH\":" + JsonString(base + "_gray.raw") +
                             ",\"JKEY_EXIF_JSON_PATH\":" + JsonString(base + "_exif.json") +
                             ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(base + "_preview.raw") +
                             "}";
    std::vector<double> ms;
    double cpuStart = 0;
    for (int r = 0; r < repeat + 1; ++r) {  // the first request warms up
      std::string reply;
      if (r == 1) cpuStart = engine.CpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = engine.Call("DecodeImage", json, reply) && ReplySucceeded(reply);
      const auto t1 = std::chrono::steady_clock::now();
      if (!ok) {
        ++failures;
        std::fprintf(stderr, "DecodeImage failed for %s\n", photo.c_str());
        break;
      }
      if (r > 0) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    if (ms.empty()) continue;
    const double cpuPerRequest = (engine.CpuMs() - cpuStart) / static_cast<double>(ms.size());
    std::sort(ms.begin(), ms.end());
    const std::string name = photo.substr(photo.find_last_of('/') + 1);
    std::printf("DecodeImage %s max %d: median %.1f ms, min %.1f ms, cpu %.1f ms per request "
                "over %zu requests\n",
                name.c_str(), maxSize, ms[ms.size() / 2], ms.front(), cpuPerRequest, ms.size());
  }
  const long peak = engine.PeakRssKiB();
  std::printf("renderhost peak RSS: %.1f MB (%.1f MB at start)\n", peak / 1024.0,
              rssAtStart / 1024.0);
  const int status = engine.Stop();
  (void)status;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::string(argv[1]) == "make-jpeg") {
    return MakeJpeg(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])) ? 0 : 1;
  }
  if (argc >= 3 && std::string(argv[1]) == "requests") return Requests(argc, argv);
  std::fprintf(stderr,
               "usage: %s make-jpeg OUT.jpg WIDTH HEIGHT QUALITY\n"
               "       %s requests [--renderhost PATH] [--repeat N] [--max SIZE] "
               "[--workdir DIR] PHOTO.jpg...\n",
               argv[0], argv[0]);
  return 2;
}
