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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/EngineSession.h"

namespace {

using bench::EngineSession;
using bench::JsonString;
using bench::Median;
using bench::NumberAfter;
using bench::TimeMs;

// Builds a DecodeImage request whose outputs are all named from base. "<base>.raw" is both the
// colour raw file and the destination raw file, next to "<base>_gray.raw" and "<base>_exif.json",
// and the decoded size is capped at 2000.
std::string DecodeJson(const std::string& photo, const std::string& base) {
  return "{\"JKEY_ORIGINAL_IMAGE_PATH\":" + JsonString(photo) + ",\"JKEY_RAW_MAX_SIZE\":2000" +
         ",\"JKEY_COLOR_RAW_IMAGE_PATH\":" + JsonString(base + ".raw") +
         ",\"JKEY_GRAY_RAW_IMAGE_PATH\":" + JsonString(base + "_gray.raw") +
         ",\"JKEY_EXIF_JSON_PATH\":" + JsonString(base + "_exif.json") +
         ",\"JKEY_DST_RAW_IMAGE_PATH\":" + JsonString(base + ".raw") + "}";
}

// One decoded photograph as the page request needs it: the base its raw and Exif files were
// written under, and the raw size read back from its DecodeImage reply.
struct Placed {
  std::string base;
  long width = 0;
  long height = 0;
};

// Builds the CreateThumbnail page description with fixed paper and margins, the given colour type,
// four image slots and a 400-pixel thumbnail written to thumb. photos must not be empty, because
// each slot picks from it by index modulo its size.
std::string PageJson(const std::vector<Placed>& photos, int colorType, const std::string& thumb) {
  std::ostringstream o;
  o << "{\"JKEY_PAGE_LAYOUT_TYPE\":0,\"JKEY_PAGE_COLOR_TYPE\":" << colorType
    << ",\"JKEY_PAGE_PAPER_WIDTH\":4200,\"JKEY_PAGE_PAPER_HEIGHT\":2970,\"JKEY_PAGE_LANDSCAPE\":"
       "false"
    << ",\"JKEY_PRINTER_PAPERINFO\":{\"JKEY_PRINTER_PAPER_MARGIN_LEFT\":50,\"JKEY_PRINTER_PAPER_"
       "MARGIN_TOP\":50,"
    << "\"JKEY_PRINTER_PAPER_MARGIN_RIGHT\":50,\"JKEY_PRINTER_PAPER_MARGIN_BOTTOM\":50}"
    << ",\"JKEY_PAGE_MARGIN_LEFT\":100,\"JKEY_PAGE_MARGIN_TOP\":100,\"JKEY_PAGE_MARGIN_RIGHT\":100,"
    << "\"JKEY_PAGE_MARGIN_BOTTOM\":100,\"JKEY_PAGE_PRINT_BACK\":true,\"JKEY_PAGE_BACK_COLOR\":"
       "15790320"
    << ",\"JKEY_PAGE_PRINT_FRAME_LINE\":false,\"JKEY_TONR_VALUE\":{\"JKEY_TONR_GAMMA\":180}"
    << ",\"JKEY_PAGE_IMAGE_LAYOUT_LIST\":[";
  // The slots form a 2 x 2 grid of 1900 x 1285 cells with 100-unit gaps. Slot i sits at x = (i %
  // 2) * 2000 and y = (i / 2) * 1385, so slot 3 lands at (2000, 1385), and only that slot is
  // rotated 90.
  for (size_t i = 0; i < 4; ++i) {
    // Fewer than four photographs repeat in turn: two fill the slots as 0, 1, 0, 1.
    const Placed& p = photos[i % photos.size()];
    o << (i ? "," : "") << "{\"JKEY_IMAGE_ROTATION\":" << (i == 3 ? 90 : 0)
      << ",\"JKEY_IMAGE_LOCATION_X\":" << (i % 2) * 2000
      << ",\"JKEY_IMAGE_LOCATION_Y\":" << (i / 2) * 1385
      << ",\"JKEY_IMAGE_LOCATION_WIDTH\":1900,\"JKEY_IMAGE_LOCATION_HEIGHT\":1285"
      << ",\"JKEY_IMAGE_IMAGE\":{\"JKEY_EXIF_JSON_PATH\":" << JsonString(p.base + "_exif.json")
      << ",\"JKEY_DST_RAW_IMAGE_PATH\":" << JsonString(p.base + ".raw")
      << ",\"JKEY_RAW_IMAGE_WIDTH\":" << p.width << ",\"JKEY_RAW_IMAGE_HEIGHT\":" << p.height
      << "}}";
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
  // Each option takes the next argument as its value. Any other argument becomes a photograph
  // path, and so does an option given last without a value.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--renderhost" && i + 1 < argc) {
      renderhost = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, so such a value, like any value below 1,
      // becomes 1.
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--workdir" && i + 1 < argc) {
      workdir = argv[++i];
    } else if (a == "--color-types" && i + 1 < argc) {
      // The list replaces the defaults, and each comma-separated item goes through atoi, so "4,0"
      // gives {4, 0}.
      colorTypes.clear();
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) colorTypes.push_back(std::atoi(item.c_str()));
    } else {
      photos.push_back(a);
    }
  }
  // The sample plus at least one photograph to place, so placed is never empty when PageJson runs.
  if (photos.size() < 2) {
    std::fprintf(stderr, "usage: %s [options] SAMPLE.jpg PHOTO.jpg...\n", argv[0]);
    return 2;
  }
  EngineSession engine;
  if (!engine.Start(renderhost)) return 1;
  std::string reply;
  // 1. DecodeImage of the sample.
  std::vector<double> decodeMs;
  const std::string sampleJson = DecodeJson(photos[0], workdir + "/sample");
  // Runs repeat + 1 calls and drops the first (r == 0) as a warm-up, so the median covers exactly
  // repeat timings.
  for (int r = 0; r <= repeat; ++r) {
    bool ok = false;
    const double ms = TimeMs([&] { ok = engine.Call("DecodeImage", sampleJson, reply); });
    // A failed exchange or any RESULT_KEY other than 0 ends the run; a missing key reads as -1 and
    // also fails.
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
    // Each photograph gets its own base (photo1, photo2, ...), so its raw files overwrite neither
    // the sample's nor each other's.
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
  // This median is also the divisor of the ratio printed for each thumbnail.
  const double decode = Median(decodeMs);
  std::printf("DecodeImage 24 MP sample (max 2000): median %.1f ms over %d\n", decode, repeat);
  // 2. CreateThumbnail per colour type.
  const std::string thumb = workdir + "/thumb.raw";
  for (int colorType : colorTypes) {
    const std::string pagePath = workdir + "/page" + std::to_string(colorType) + ".json";
    // The page description goes to one file per colour type and the request carries only its path;
    // every colour type renders into the same thumb.raw.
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
    std::printf(
        "CreateThumbnail 4 photographs at 400 px, colour type %d: median %.2f ms (%.3f x "
        "DecodeImage)\n",
        colorType, m, m / decode);
  }
  // 3. 100 thumbnails in a row.
  const std::string pagePath = workdir + "/page" + std::to_string(colorTypes.front()) + ".json";
  // Reuses the page file that step 2 wrote for the first colour type in the list.
  const std::string request = "{\"JKEY_PAGE_JSON_PATH\":" + JsonString(pagePath) + "}";
  long rssAt10 = 0;
  // The same engine process serves all 100 calls, so resident memory at call 10 against after call
  // 100 shows growth per request. VmHWM is the peak over the whole run, steps 1 and 2 included.
  for (int i = 1; i <= 100; ++i) {
    if (!engine.Call("CreateThumbnail", request, reply) || NumberAfter(reply, "RESULT_KEY") != 0)
      return 1;
    if (i == 10) rssAt10 = engine.StatusKiB("VmRSS");
  }
  std::printf("100 thumbnails: RSS after 10 %.1f MB, after 100 %.1f MB, peak %.1f MB\n",
              rssAt10 / 1024.0, engine.StatusKiB("VmRSS") / 1024.0,
              engine.StatusKiB("VmHWM") / 1024.0);
  return 0;
}
