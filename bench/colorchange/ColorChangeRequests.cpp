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
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/EngineSession.h"

namespace {

using bench::EngineSession;
using bench::JsonString;
using bench::Median;
using bench::NumberAfter;
using bench::ReplySucceeded;

// Holds the timings of one command in milliseconds: the warm-up round's wall time alone, then one
// wall sample and one engine-CPU sample per measured round.
struct Timing {
  double first = 0;  // the first request, before any transform was kept
  std::vector<double> wall;
  std::vector<double> cpu;
};

// Builds a JSON array of count objects, each holding one 24-bit colour packed from the index into
// its high, middle and low bytes. For i = 1 that is 37 << 16 | 104 << 8 | 251 = 2451707; for i = 0
// it is 3583. The masks keep each part within 0..255.
std::string ColorList(int count) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) {
    const int color =
        ((i * 37) & 0xFF) << 16 | ((i * 91 + 13) & 0xFF) << 8 | ((255 - i * 4) & 0xFF);
    if (i > 0) list += ",";
    list += "{\"JKEY_CONVERT_SRC_COLOR\":" + std::to_string(color) + "}";
  }
  return list + "]";
}

// Writes text to path, replacing any existing content. The result reports the stream state after
// writing, though main ignores it.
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
  // Any argument that is not a recognised option is taken as the photograph, and a later one
  // replaces an earlier one. This includes an option given last with no value.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--renderhost" && i + 1 < argc) {
      renderhost = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      // A zero, negative or non-numeric count becomes 1.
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
    std::fprintf(stderr,
                 "usage: bench_colorchange --printer ICC [--repeat N] [--workdir DIR] PHOTO\n");
    return 2;
  }
  // The front end's data folder: the photograph's files in one folder, the
  // driver data (printer list and enhancement description) beside it.
  const std::string folder = workdir + "/photo";
  const std::string driverData = workdir + "/vexStrage";
  // The mkdir results are not checked, so folders left from an earlier run are simply reused.
  mkdir(folder.c_str(), 0755);
  mkdir(driverData.c_str(), 0755);
  // The printer ID and ink set in this list match the name of the description file written next
  // and the queue name that UpdateVibrant sends.
  WriteText(driverData + "/PrinterListCache.json",
            "{\"PrinterList\":[{\"PrinterID\":\"Bench\",\"InkSetID\":1}],\"DefaultPrinter\":0}");
  WriteText(driverData + "/QEN_Bench_IK_1.json", "{\"Version\":\"10\"}");

  // These are the image paths shared by every image command; JsonString turns each path into a
  // JSON string value.
  const std::string paths = "\"JKEY_COLOR_RAW_IMAGE_PATH\":" + JsonString(folder + "/color.raw") +
                            ",\"JKEY_GRAY_RAW_IMAGE_PATH\":" + JsonString(folder + "/gray.raw") +
                            ",\"JKEY_EXIF_JSON_PATH\":" + JsonString(folder + "/exif.json") +
                            ",\"JKEY_ORIGINAL_IMAGE_PATH\":" + JsonString(photo);
  // DecodeImage reads the photograph with a size limit of 2000 and writes the raw files at the
  // paths above, plus the preview.
  const std::string decode = "{" + paths + ",\"JKEY_RAW_MAX_SIZE\":2000" +
                             ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(folder + "/preview.raw") +
                             "}";

  EngineSession engine;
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
  const auto number = [&reply](const char* key) {
    return static_cast<int>(std::max(0L, NumberAfter(reply, key)));
  };
  // Width and height come from the DecodeImage reply, and any negative value from NumberAfter
  // becomes 0.
  const int width = number("JKEY_RAW_IMAGE_WIDTH");
  const int height = number("JKEY_RAW_IMAGE_HEIGHT");
  const std::string size = ",\"JKEY_RAW_IMAGE_WIDTH\":" + std::to_string(width) +
                           ",\"JKEY_RAW_IMAGE_HEIGHT\":" + std::to_string(height);
  const std::string dst = ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(folder + "/out.raw");
  const std::string tonr =
      ",\"JKEY_TONR_VALUE\":{\"JKEY_TONR_CIRCLE_X\":40,\"JKEY_TONR_CIRCLE_Y\":-20,\"JKEY_TONR_"
      "GAMMA\":200}";
  // The colour list starts with a comma so it can follow other members. The GetApplied requests
  // below drop that comma with substr(1) because there the list comes first.
  const std::string colors = ",\"JKEY_CONVERT_SRC_COLOR_LIST\":" + ColorList(64);
  const std::string proof = ",\"JKEY_CM_OUT_PROFILE_PATH\":" + JsonString(printer) +
                            ",\"JKEY_CM_RENDERING_INTENT\":0,\"JKEY_CM_BLACKPOINTREVISION\":true";

  // This order sets both the order of requests within a round and the order of the report. Each
  // round therefore begins with a fresh DecodeImage.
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
  // There are repeat + 1 rounds in all. With the default 10, round 0 fills only first, and rounds
  // 1..10 each add one wall sample and one CPU sample per command.
  for (int r = 0; r <= repeat; ++r) {  // round 0 warms up
    for (const auto& [command, json] : requests) {
      // Engine CPU is read on both sides of the call, so the difference is the engine's CPU time
      // during this request. It can exceed the wall time when several engine threads work at once.
      const double cpu0 = engine.CpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = engine.Call(command, json, reply) && ReplySucceeded(reply);
      const auto t1 = std::chrono::steady_clock::now();
      const double cpu1 = engine.CpuMs();
      // A single failed command ends the whole run with status 1.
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

  // If the path contains no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole
  // argument becomes the name.
  const std::string name = photo.substr(photo.find_last_of('/') + 1);
  std::printf("%s decoded to %dx%d; medians of %d rounds, wall (engine cpu)\n", name.c_str(), width,
              height, repeat);
  for (const auto& [command, json] : requests) {
    const Timing& t = timings[command];
    std::printf("  %-24s %8.2f ms (%7.1f ms), first request %.2f ms\n", command.c_str(),
                Median(t.wall), Median(t.cpu), t.first);
  }
  const Timing& d = timings["DecodeImage"];
  // The CPU ratio's denominator is floored at 1 ms, so a decode reporting under 1 ms of engine CPU
  // is treated as taking 1 ms.
  const auto ratio = [&](const char* command, double goal) {
    const Timing& t = timings[command];
    std::printf("  %-24s / DecodeImage = %.2f (cpu %.2f) [goal <= %.1f]\n", command,
                Median(t.wall) / Median(d.wall), Median(t.cpu) / std::max(1.0, Median(d.cpu)),
                goal);
  };
  // These goals are relative to DecodeImage: the two preview updates should take at most half its
  // time, and UpdateVibrant no longer than it does.
  ratio("UpdateCMM", 0.5);
  ratio("UpdateTONR", 0.5);
  ratio("UpdateVibrant", 1.0);
  // The per-colour lookups are held to an absolute 2 ms for the 64-colour list rather than to a
  // ratio.
  for (const char* command : {"GetAppliedGrayScale", "GetAppliedTONRColor",
                              "GetAppliedMatchingColor", "GetAppliedVibrantColor"}) {
    std::printf("  %-24s 64 colours: %.3f ms [goal <= 2 ms]\n", command,
                Median(timings[command].wall));
  }
  return 0;
}
