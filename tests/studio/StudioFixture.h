// The studio's tests: a renderhost on a folder spooler of its own (one
// queue of an invented desktop model, one of a roll model), photographs
// written as JPEG files with a pattern that shows turn, mirror and
// stretch, and the printed PWG pages read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/printdevice/PwgRasterReader.h"
#include "studio/session/EngineLink.h"
#include "studio/session/PhotoImport.h"
#include "studio/session/PrinterCatalog.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/TestSupport.h"

namespace studiotest {

inline constexpr char kDesktopQueue[] = "Studio Printer";
inline constexpr char kRollQueue[] = "Roll Printer";

// The pattern photograph: four flat quadrants (as stored: red top-left,
// green top-right, blue bottom-left, yellow bottom-right) crossed by dark
// lines every kGridStep pixels, whose spacing on paper shows stretch.
inline constexpr int kGridStep = 100;
inline constexpr int kGridLine = 8;
struct Rgb {
  int r, g, b;
};
inline constexpr Rgb kQuadrants[4] = {{220, 30, 30}, {30, 200, 60}, {40, 60, 220}, {240, 220, 20}};

inline int PatternSample(int x, int y, int c, int w, int h) {
  const int gx = x % kGridStep;
  const int gy = y % kGridStep;
  if (gx < kGridLine / 2 || gx >= kGridStep - kGridLine / 2 || gy < kGridLine / 2 ||
      gy >= kGridStep - kGridLine / 2) {
    return 20;
  }
  const Rgb q = kQuadrants[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
  return c == 0 ? q.r : c == 1 ? q.g : q.b;
}

// An APP1 EXIF block holding only IFD0's orientation tag (big-endian).
inline std::string ExifOrientationBlock(int orientation) {
  std::string b("Exif\0\0MM\0\x2a\0\0\0\x08", 14);
  b += std::string("\0\x01", 2);                    // one entry
  b += std::string("\x01\x12\0\x03\0\0\0\x01", 8);  // 274, SHORT, count 1
  b += std::string(1, '\0') + static_cast<char>(orientation) + std::string(2, '\0');
  b += std::string(4, '\0');  // no next directory
  return b;
}

inline bool WritePatternJpeg(const std::string& path, int width, int height, int orientation) {
  loadertest::JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.quality = 95;
  if (orientation != 0)
    recipe.markers.push_back({JPEG_APP0 + 1, ExifOrientationBlock(orientation)});
  recipe.samples = [width, height](int x, int y, int c) {
    return PatternSample(x, y, c, width, height);
  };
  return loadertest::WriteJpeg(path, recipe);
}

// The index of the quadrant colour nearest to a pixel; -1 for dark or
// unlike any of them.
inline int QuadrantOf(int r, int g, int b) {
  int best = -1;
  int bestDistance = 60 * 60 * 3;
  for (int q = 0; q < 4; ++q) {
    const int dr = r - kQuadrants[q].r, dg = g - kQuadrants[q].g, db = b - kQuadrants[q].b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = q;
    }
  }
  return best;
}

// One printed page read whole (small test pages only), 8-bit.
struct PrintedPage {
  platform::PwgPageInfo info;
  std::vector<std::vector<uint8_t>> rows;
  int Channels() const { return static_cast<int>(info.numColors); }
  int At(int x, int y, int c) const {
    return rows[static_cast<size_t>(y)]
               [static_cast<size_t>(x * Channels() + (Channels() == 1 ? 0 : c))];
  }
  bool White(int x, int y) const {
    return At(x, y, 0) > 245 && At(x, y, 1) > 245 && At(x, y, 2) > 245;
  }
  int Quadrant(int x, int y) const { return QuadrantOf(At(x, y, 0), At(x, y, 1), At(x, y, 2)); }
  // The grid's lines; managed colour darkens the quadrants, never this far.
  bool Dark(int x, int y) const { return std::max({At(x, y, 0), At(x, y, 1), At(x, y, 2)}) < 80; }
  // The quadrant colour at or next to (x, y), stepping off a grid line.
  int QuadrantNear(int x, int y) const {
    for (int d = 0; d < 80; ++d) {
      for (const auto& [sx, sy] : {std::pair{x + d, y + d}, {x - d, y - d}}) {
        if (sx >= 0 && sy >= 0 && sx < static_cast<int>(info.width) &&
            sy < static_cast<int>(info.height) && !Dark(sx, sy)) {
          return Quadrant(sx, sy);
        }
      }
    }
    return -1;
  }
};

inline bool ReadPrinted(const std::string& path, PrintedPage& page) {
  platform::PwgRasterReader reader;
  if (!reader.Open(path) || !reader.NextPage(page.info) || page.info.bitsPerColor != 8) {
    return false;
  }
  page.rows.assign(page.info.height, std::vector<uint8_t>(page.info.bytesPerLine));
  for (auto& row : page.rows) {
    if (!reader.ReadRow(row.data())) return false;
  }
  return true;
}

// A pixel rectangle, half-open.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// The bounding box of the pixels that are not white inside a region.
inline PixelBox InkBox(const PrintedPage& page, const PixelBox& region) {
  PixelBox b{region.right, region.bottom, region.left, region.top};
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      if (!page.White(x, y)) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
    }
  }
  return b;
}

// Centres of the dark runs along a row (horizontal = true) or a column
// between from and to; runs cut by either end are left out.
inline std::vector<double> DarkRunCentres(const PrintedPage& page, int fixed, int from, int to,
                                          bool horizontal) {
  std::vector<double> centres;
  int start = -1;
  for (int i = from; i <= to; ++i) {
    const bool dark = i < to && (horizontal ? page.Dark(i, fixed) : page.Dark(fixed, i));
    if (dark && start < 0) start = i;
    if (!dark && start >= 0) {
      if (start > from && i < to) centres.push_back((start + i - 1) / 2.0);
      start = -1;
    }
  }
  return centres;
}

// The centre of the grid line between two quadrants along a row (or a
// column): the photograph's middle; -1 when none is found.
inline double QuadrantBoundary(const PrintedPage& page, int fixed, int from, int to,
                               bool horizontal) {
  for (double c : DarkRunCentres(page, fixed, from, to, horizontal)) {
    const int at = static_cast<int>(c);
    const auto quadrantAt = [&](int i) {
      return horizontal ? page.Quadrant(i, fixed) : page.Quadrant(fixed, i);
    };
    int before = -1, after = -1;
    for (int i = at; i > from && before < 0; --i) before = quadrantAt(i);
    for (int i = at; i < to && after < 0; ++i) after = quadrantAt(i);
    if (before >= 0 && after >= 0 && before != after) return c;
  }
  return -1;
}

// The mean spacing of the grid lines crossing a box along a row or column
// through its middle; 0 when fewer than two lines cross it.
inline double GridSpacing(const PrintedPage& page, const PixelBox& box, bool horizontal,
                          double at) {
  const int fixed = horizontal ? box.top + static_cast<int>(box.Height() * at)
                               : box.left + static_cast<int>(box.Width() * at);
  const auto c = horizontal ? DarkRunCentres(page, fixed, box.left, box.right, true)
                            : DarkRunCentres(page, fixed, box.top, box.bottom, false);
  if (c.size() < 2) return 0;
  return (c.back() - c.front()) / static_cast<double>(c.size() - 1);
}

// A temporary world: spooler folder, driver-data folder, work folder, the
// engine's temporary folder and one engine on them.
class StudioWorld {
 public:
  StudioWorld() {
    namespace fs = std::filesystem;
    spooler_ = root_.path() + "/spooler";
    vex_ = root_.path() + "/vex";
    work_ = root_.path() + "/work";
    tmp_ = root_.path() + "/tmp";
    for (const auto& d : {spooler_, vex_, work_, tmp_}) fs::create_directories(d);
    testsupport::WriteFile(spooler_ + "/queues.json", QueuesJson());
  }

  static std::string QueuesJson() {
    return nlohmann::json{
        {"queues",
         {{{"name", kDesktopQueue},
           {"driver", "Pellion PX-820 Series"},
           {"default", true},
           {"output", "out"}},
          {{"name", kRollQueue}, {"driver", "Pellion LF-4600"}, {"output", "out"}}}}}
        .dump();
  }

  std::map<std::string, std::string> Environment() const {
    return {{"QUILLOT_SPOOLER", "folder:" + spooler_},
            {"QUILLOT_REGISTRY", root_.path() + "/registry.json"},
            {"TMPDIR", tmp_},
            {"HOME", root_.path()}};
  }
  studio::EngineLink::Options EngineOptions() const {
    studio::EngineLink::Options o;
    o.enginePath = QUILLOT_RENDERHOST_PATH;
    o.environment = Environment();
    o.timeoutMs = 60000;
    return o;
  }

  studio::EngineLink& Engine() {
    if (!engine_) engine_ = std::make_unique<studio::EngineLink>(EngineOptions());
    return *engine_;
  }
  studio::PrinterCatalog& Catalog() {
    if (!catalog_) {
      catalog_ = std::make_unique<studio::PrinterCatalog>(Engine(), vex_, work_ + "/settings.json");
    }
    return *catalog_;
  }

  // Resolves the queue with the given choices; fails the test otherwise.
  studio::PrinterChoices Settings(const studio::SettingsRequest& request) {
    studio::PrinterChoices choices;
    std::string error;
    EXPECT_TRUE(Catalog().Resolve(request, choices, error)) << error;
    return choices;
  }

  // Writes a pattern JPEG and imports it through the engine.
  studio::PhotoInfo Photo(const std::string& name, int width, int height, int orientation = 0) {
    const std::string source = work_ + "/" + name + ".jpg";
    EXPECT_TRUE(WritePatternJpeg(source, width, height, orientation));
    const std::string folder = work_ + "/" + name;
    std::filesystem::create_directories(folder);
    studio::ImportedPhoto photo;
    std::string error;
    EXPECT_TRUE(studio::ImportPhoto(Engine(), source, folder, 1000, photo, error)) << error;
    return photo.info;
  }

  std::vector<std::string> Printed() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(spooler_ + "/out", ec)) {
      out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  const std::string& Root() const { return root_.path(); }
  const std::string& Spooler() const { return spooler_; }
  const std::string& Vex() const { return vex_; }
  const std::string& Work() const { return work_; }
  const std::string& EngineTmp() const { return tmp_; }

 private:
  testsupport::TempDir root_;
  std::string spooler_, vex_, work_, tmp_;
  std::unique_ptr<studio::EngineLink> engine_;
  std::unique_ptr<studio::PrinterCatalog> catalog_;
};

}  // namespace studiotest
