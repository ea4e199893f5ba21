// A renderhost on a folder spooler with one queue of an invented model,
// photographs written as TIFF files and decoded through the engine, page
// documents, PrintPage run as the front end runs it, and the printed PWG
// document read back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/JsonKeys.h"
#include "platform/printdevice/PwgRasterReader.h"
#include "tests/catalog/CatalogSession.h"
#include "tests/image/LoaderTestImages.h"
#include "tests/support/EngineDecode.h"

namespace printtest {

struct Photo {
  std::string source;  // the TIFF file
  std::string exif;    // EXIF document written by DecodeImage
  std::string raw;     // decoded colour raw file
  int32_t width = 0, height = 0;
  std::function<int(int x, int y, int c)> samples;  // source samples (8 or 16 bits)
  int bits = 8;
};

// Four flat quadrants so that every sampling rule agrees away from the
// quadrant edges.
inline int QuadrantSample(int x, int y, int c, int w, int h, int bits) {
  static const int colors[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 50, 210}, {240, 220, 10}};
  const int q = (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0);
  const int v = colors[q][c];
  return bits == 16 ? v * 257 + (c + 1) * 3 : v;  // 16-bit values carry low bits
}

struct PrintResult {
  int code = -1;                   // RESULT_KEY of the finished job
  std::vector<std::string> files;  // files in the output folder after the job
};

class PrintSession {
 public:
  explicit PrintSession(const std::string& driver = "Pellion PX-820 Series",
                        std::map<std::string, std::string> env = {})
      : catalog_(QueuesJson(driver), WithTmp(std::move(env))) {}

  // Files the engine left in its temporary folder (the engine's own folder
  // inside it lives as long as the engine).
  std::vector<std::string> EngineTemporaryFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(engineTmp_.path()))
      if (!e.is_directory()) out.push_back(e.path().string());
    return out;
  }
  const std::string& EngineTemporaryFolder() const { return engineTmp_.path(); }

  static std::string QueuesJson(const std::string& driver) {
    return nlohmann::json{
        {"queues",
         {{{"name", "Studio"}, {"driver", driver}, {"default", true}, {"output", "out"}}}}}
        .dump();
  }

  catalogtest::CatalogSession& Catalog() { return catalog_; }
  std::string OutputFolder() const { return catalog_.Folder() + "/out"; }
  std::string Work(const std::string& name) const { return work_.file(name); }

  // The settings the dialog resolved for the queue (change kind 0).
  nlohmann::json CurrentSet(const nlohmann::json& wanted = nullptr) {
    auto reply = catalog_.Create(catalog_.Request(0, nullptr));
    if (reply.result.is_null()) return nullptr;
    if (!wanted.is_null()) {
      nlohmann::json set = reply.result[JKEY_PRINTER_CURRENTSET];
      for (auto it = wanted.begin(); it != wanted.end(); ++it) set[it.key()] = it.value();
      // A quality named in the request wins over its identifier: a wanted
      // quality must not keep the name of the one it replaces.
      if (wanted.contains(JKEY_PRINTER_QUALITY_ID) && !wanted.contains(JKEY_PRINTER_QUALITY_NAME))
        set.erase(JKEY_PRINTER_QUALITY_NAME);
      reply = catalog_.Create(catalog_.Request(3, set));
    }
    lastResult_ = reply.result;
    return reply.result.is_null() ? nlohmann::json() : reply.result[JKEY_PRINTER_CURRENTSET];
  }
  const nlohmann::json& LastResult() const { return lastResult_; }

  Photo MakePhoto(const std::string& name, int w, int h, int bits) {
    Photo p;
    p.source = work_.file(name + ".tif");
    p.width = w;
    p.height = h;
    p.bits = bits;
    p.samples = [w, h, bits](int x, int y, int c) { return QuadrantSample(x, y, c, w, h, bits); };
    loadertest::TiffRecipe recipe;
    recipe.width = static_cast<uint32_t>(w);
    recipe.height = static_cast<uint32_t>(h);
    recipe.bits = static_cast<uint16_t>(bits);
    recipe.samplesFn = p.samples;
    EXPECT_TRUE(loadertest::WriteTiff(p.source, recipe));
    const testsupport::DecodedPhoto decoded = testsupport::DecodePhoto(
        catalog_.Engine(), p.source, 2000, testsupport::DecodeOutputsIn(work_.path(), name));
    EXPECT_TRUE(decoded.ok) << "DecodeImage " << name << ": " << decoded.failure;
    p.exif = decoded.files.exif;
    p.raw = decoded.files.color;
    // The bits per colour of the EXIF document decide the print depth.
    JsonParameter exif;
    EXPECT_EQ(exif.LoadFile(p.exif), 0);
    EXPECT_EQ(exif.GetString(JKEY_EXIF_BITS_PER_COLOR), std::to_string(bits)) << name;
    return p;
  }

  // A photograph file decoded as the front end decodes it: full size up to
  // 2000 pixels, its preview the "_thumb" variant of the decoded raw file
  // (what a thumbnail draws from). No sample function.
  Photo DecodeFile(const std::string& name, const std::string& source) {
    Photo p;
    p.source = source;
    testsupport::DecodeOutputs outputs = testsupport::DecodeOutputsIn(work_.path(), name);
    outputs.preview = outputs.color;
    const testsupport::DecodedPhoto decoded =
        testsupport::DecodePhoto(catalog_.Engine(), source, 2000, outputs);
    EXPECT_TRUE(decoded.ok) << "DecodeImage " << name << ": " << decoded.failure;
    p.exif = outputs.exif;
    p.raw = outputs.color;
    p.width = decoded.width;
    p.height = decoded.height;
    return p;
  }

  // Starts PrintPage, polls (cancelling once cancelWhen says so) until the
  // progress reads 100.
  PrintResult Print(const nlohmann::json& request,
                    const std::function<bool(int progress, int polls)>& cancelWhen = {}) {
    PrintResult out;
    auto started = catalog_.Engine().Call("PrintPage", request.dump());
    if (!started || started->GetNumber(RESULT_KEY) != 0) return out;
    bool cancel = false;
    for (int i = 0; i < 30000; ++i) {
      nlohmann::json poll = {{JKEY_PRINTER_FUNC_CANCEL, cancel}};
      auto reply = catalog_.Engine().Call("ProgressForPrintPage", poll.dump());
      if (!reply) return out;
      const int progress = static_cast<int>(reply->GetNumber(JKEY_PRINTER_PROGRESS_VALUE));
      if (progress >= 100) {
        out.code = static_cast<int>(reply->GetNumber(RESULT_KEY));
        break;
      }
      if (cancelWhen && cancelWhen(progress, i)) cancel = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(cancel ? 1 : 5));
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(OutputFolder(), ec))
      out.files.push_back(e.path().string());
    return out;
  }

 private:
  std::map<std::string, std::string> WithTmp(std::map<std::string, std::string> env) const {
    env.emplace("TMPDIR", engineTmp_.path());
    return env;
  }

  testsupport::TempDir work_;
  testsupport::TempDir engineTmp_;
  catalogtest::CatalogSession catalog_;
  nlohmann::json lastResult_;
};

// One printed page read whole (small test pages only).
struct PrintedPage {
  platform::PwgPageInfo info;
  std::vector<std::vector<uint8_t>> rows;
  // Sample (native units) of channel c at (x, y); a gray page answers its
  // one sample for every channel.
  int At(uint32_t x, uint32_t y, int c) const {
    const auto& row = rows[y];
    const uint32_t i = info.numColors == 1 ? x : x * 3 + static_cast<uint32_t>(c);
    if (info.bitsPerColor == 16) {
      uint16_t v;
      std::memcpy(&v, &row[i * 2], 2);
      return v;
    }
    return row[i];
  }
};

inline bool ReadPrinted(const std::string& path, PrintedPage& page) {
  platform::PwgRasterReader reader;
  if (!reader.Open(path) || !reader.NextPage(page.info)) return false;
  page.rows.assign(page.info.height, std::vector<uint8_t>(page.info.bytesPerLine));
  for (auto& row : page.rows)
    if (!reader.ReadRow(row.data())) return false;
  platform::PwgPageInfo more;
  return !reader.NextPage(more);
}

}  // namespace printtest
