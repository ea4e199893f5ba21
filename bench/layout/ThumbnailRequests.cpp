// Drives one long-running renderhost as the front end does and measures:
//   1. DecodeImage of the 24-megapixel sample with max size 2000 (median);
//   2. CreateThumbnail of a page placing four photographs (2000-pixel raw
//      files decoded first) at 400 pixels, for each colour type asked for;
//   3. 100 thumbnails in a row: resident memory after 10 and after 100, and
//      the peak.
//
//   bench_thumbnail_requests [--renderhost PATH] [--repeat N] [--workdir DIR]
//                            [--color-types 4,0] SAMPLE.jpg PHOTO.jpg...
//
// The photographs placed are the given ones, reused in turn to fill four.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
#include <sstream>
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

std::string Decode(const std::string& reply) {
  std::string text;
  for (size_t i = 0; i + 2 < reply.size(); i += 3) {
    text.push_back(static_cast<char>(std::strtol(reply.substr(i + 1, 2).c_str(), nullptr, 16)));
  }
  return text;
}

long NumberAfter(const std::string& text, const std::string& key) {
  const auto at = text.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atol(text.c_str() + at + key.size() + 3);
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

  bool Call(const std::string& command, const std::string& json, std::string& reply) {
    const std::string line = command + "," + FormEncode(json) + "\n";
    if (write(toEngine_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        reply = Decode(buffer_.substr(0, nl));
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

  // VmHWM or VmRSS of the engine, KiB.
  long StatusKiB(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == field + ":") {
        long kib = 0;
        status >> kib;
        return kib;
      }
      status.ignore(1 << 16, '\n');
    }
    return -1;
  }

  ~Engine() {
    if (toEngine_ >= 0) close(toEngine_);
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    if (fromEngine_ >= 0) close(fromEngine_);
  }

 private:
  pid_t pid_ = -1;
  int toEngine_ = -1;
  int fromEngine_ = -1;
  std::string buffer_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F>
double TimeMs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string DecodeJson(const std::string& photo, const std::string& base) {
  return "{\"JKEY_ORIGINAL_IMAGE_PATH\":" + JsonString(photo) + ",\"JKEY_RAW_MAX_SIZE\":2000" +
         ",\"JKEY_COLOR_RAW_IMAGE_PATH\":" + JsonString(base + ".raw") +
         ",\"JKEY_GRAY_RAW_IMAGE_PATH\":" + JsonString(base + "_gray.raw") +
         ",\"JKEY_EXIF_JSON_PATH\":" + JsonString(base + "_exif.json") +
         ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(base + ".raw") + "}";
}

struct Placed {
  std::string base;
  long width = 0;
  long height = 0;
};

std::string PageJson(const std::vector<Placed>& photos, int colorType, const std::string& thumb) {
  std::ostringstream o;
  o << "{\"JKEY_PAGE_LAYOUT_TYPE\":0,\"JKEY_PAGE_COLOR_TYPE\":" << colorType
    << ",\"JKEY_PAGE_PAPER_WIDTH\":4200,\"JKEY_PAGE_PAPER_HEIGHT\":2970,\"JKEY_PAGE_LANDSCAPE\":false"
    << ",\"JKEY_PRINTER_PAPERINFO\":{\"JKEY_PRINTER_PAPER_MARGIN_LEFT\":50,\"JKEY_PRINTER_PAPER_MARGIN_TOP\":50,"
    << "\"JKEY_PRINTER_PAPER_MARGIN_RIGHT\":50,\"JKEY_PRINTER_PAPER_MARGIN_BOTTOM\":50}"
    << ",\"JKEY_PAGE_MARGIN_LEFT\":100,\"JKEY_PAGE_MARGIN_TOP\":100,\"JKEY_PAGE_MARGIN_RIGHT\":100,"
    << "\"JKEY_PAGE_MARGIN_BOTTOM\":100,\"JKEY_PAGE_PRINT_BACK\":true,\"JKEY_PAGE_BACK_COLOR\":15790320"
    << ",\"JKEY_PAGE_PRINT_FRAME_LINE\":false,\"JKEY_TONR_VALUE\":{\"JKEY_TONR_GAMMA\":180}"
    << ",\"JKEY_PAGE_IMAGE_LAYOUT_LIST\":[";
  for (size_t i = 0; i < 4; ++i) {
    const Placed& p = photos[i % photos.size()];
    o << (i ? "," : "") << "{\"JKEY_IMAGE_ROTATION\":" << (i == 3 ? 90 : 0)
      << ",\"JKEY_IMAGE_LOCATION_X\":" << (i % 2) * 2000 << ",\"JKEY_IMAGE_LOCATION_Y\":" << (i / 2) * 1385
      << ",\"JKEY_IMAGE_LOCATION_WIDTH\":1900,\"JKEY_IMAGE_LOCATION_HEIGHT\":1285"
      << ",\"JKEY_IMAGE_IMAGE\":{\"JKEY_EXIF_JSON_PATH\":" << JsonString(p.base + "_exif.json")
      << ",\"JKEY_DST_RAW_IMAGE_PATH\":" << JsonString(p.base + ".raw")
      << ",\"JKEY_RAW_IMAGE_WIDTH\":" << p.width << ",\"JKEY_RAW_IMAGE_HEIGHT\":" << p.height << "}}";
  }
  o << "],\"JKEY_PAGE_THUMBNAIL\":{\"JKEY_DST_RAW_IMAGE_PATH\":" << JsonString(thumb)
    << ",\"JKEY_RAW_MAX_SIZE\":400}}";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string renderhost = QUILLOT_RENDERHOST_PATH;
  std::string workdir = "/tmp";
  int repeat = 10;
  std::vector<int> colorTypes = {4, 0};
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--renderhost" && i + 1 < argc) {
      renderhost = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--workdir" && i + 1 < argc) {
      workdir = argv[++i];
    } else if (a == "--color-types" && i + 1 < argc) {
      colorTypes.clear();
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) colorTypes.push_back(std::atoi(item.c_str()));
    } else {
      photos.push_back(a);
    }
  }
  if (photos.size() < 2) {
    std::fprintf(stderr, "usage: %s [options] SAMPLE.jpg PHOTO.jpg...\n", argv[0]);
    return 2;
  }
  Engine engine;
  if (!engine.Start(renderhost)) return 1;
  std::string reply;
  // 1. DecodeImage of the sample.
  std::vector<double> decodeMs;
  const std::string sampleJson = DecodeJson(photos[0], workdir + "/sample");
  for (int r = 0; r <= repeat; ++r) {
    bool ok = false;
    const double ms = TimeMs([&] { ok = engine.Call("DecodeImage", sampleJson, reply); });
    if (!ok || NumberAfter(reply, "RESULT_KEY") != 0) {
      std::fprintf(stderr, "DecodeImage failed: %s\n", reply.c_str());
      return 1;
    }
    if (r > 0) decodeMs.push_back(ms);
  }
  // The placed photographs, decoded to 2000-pixel raw files.
  std::vector<Placed> placed;
  for (size_t i = 1; i < photos.size(); ++i) {
    Placed p;
    p.base = workdir + "/photo" + std::to_string(i);
    if (!engine.Call("DecodeImage", DecodeJson(photos[i], p.base), reply) ||
        NumberAfter(reply, "RESULT_KEY") != 0) {
      std::fprintf(stderr, "DecodeImage failed for %s\n", photos[i].c_str());
      return 1;
    }
    p.width = NumberAfter(reply, "JKEY_RAW_IMAGE_WIDTH");
    p.height = NumberAfter(reply, "JKEY_RAW_IMAGE_HEIGHT");
    placed.push_back(p);
  }
  const double decode = Median(decodeMs);
  std::printf("DecodeImage 24 MP sample (max 2000): median %.1f ms over %d\n", decode, repeat);
  // 2. CreateThumbnail per colour type.
  const std::string thumb = workdir + "/thumb.raw";
  for (int colorType : colorTypes) {
    const std::string pagePath = workdir + "/page" + std::to_string(colorType) + ".json";
    std::ofstream(pagePath) << PageJson(placed, colorType, thumb);
    const std::string request = "{\"JKEY_PAGE_JSON_PATH\":" + JsonString(pagePath) + "}";
    std::vector<double> ms;
    for (int r = 0; r <= repeat; ++r) {
      bool ok = false;
      const double t = TimeMs([&] { ok = engine.Call("CreateThumbnail", request, reply); });
      if (!ok || NumberAfter(reply, "RESULT_KEY") != 0) {
        std::fprintf(stderr, "CreateThumbnail failed: %s\n", reply.c_str());
        return 1;
      }
      if (r > 0) ms.push_back(t);
    }
    const double m = Median(ms);
    std::printf("CreateThumbnail 4 photographs at 400 px, colour type %d: median %.2f ms (%.3f x DecodeImage)\n",
                colorType, m, m / decode);
  }
  // 3. 100 thumbnails in a row.
  const std::string pagePath = workdir + "/page" + std::to_string(colorTypes.front()) + ".json";
  const std::string request = "{\"JKEY_PAGE_JSON_PATH\":" + JsonString(pagePath) + "}";
  long rssAt10 = 0;
  for (int i = 1; i <= 100; ++i) {
    if (!engine.Call("CreateThumbnail", request, reply) || NumberAfter(reply, "RESULT_KEY") != 0) return 1;
    if (i == 10) rssAt10 = engine.StatusKiB("VmRSS");
  }
  std::printf("100 thumbnails: RSS after 10 %.1f MB, after 100 %.1f MB, peak %.1f MB\n", rssAt10 / 1024.0,
              engine.StatusKiB("VmRSS") / 1024.0, engine.StatusKiB("VmHWM") / 1024.0);
  return 0;
}
