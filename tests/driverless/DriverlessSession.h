// An engine whose one printer is a driverless printer: named by URI in
// queues.json, through the ipp: back end, or a CUPS queue of a private
// scheduler. Runs the print dialog's requests and prints pages filling the
// paper with one photograph, as the front end does.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/driverless/TestPrinter.h"
#include "tests/print/PrintSession.h"

namespace drivertest {

enum class Route { kIppBackEnd, kQueueUri, kCups };

class DriverlessSession {
 public:
  // uri: the printer; cupsSocket: the scheduler of the kCups route, whose
  // queue is named "Photo".
  DriverlessSession(Route route, const std::string& uri, const std::string& cupsSocket = {},
                    std::map<std::string, std::string> env = {}) {
    env.emplace("QUILLOT_IPP_TIMEOUT_MS", "5000");
    env.emplace("QUILLOT_LOG", "1");
    if (route == Route::kIppBackEnd) env["QUILLOT_SPOOLER"] = "ipp:" + uri;
    if (route == Route::kCups) {
      env["QUILLOT_SPOOLER"] = "cups";
      env["CUPS_SERVER"] = cupsSocket;
    }
    session_ = std::make_unique<printtest::PrintSession>("unused", env);
    if (route == Route::kQueueUri)
      testsupport::WriteFile(
          session_->Catalog().Folder() + "/queues.json",
          nlohmann::json{{"queues", {{{"name", "PhotoJet"}, {"uri", uri}}}}}.dump());
    queue_ = route == Route::kCups ? "Photo" : "PhotoJet";
  }

  printtest::PrintSession& Session() { return *session_; }
  const std::string& Queue() const { return queue_; }
  const nlohmann::json& LastResult() const { return lastResult_; }

  // The dialog's first answer (change kind 0): its current settings, null
  // when it failed; code() tells the result code.
  nlohmann::json List() {
    auto reply = session_->Catalog().Create(session_->Catalog().Request(0, nullptr));
    code_ = reply.code;
    lastResult_ = reply.result;
    return reply.result.is_null() ? nlohmann::json() : reply.result[JKEY_PRINTER_CURRENTSET];
  }
  int Code() const { return code_; }

  // The dialog's settings for the queue with `wanted` applied (kind 3).
  nlohmann::json Settings(const nlohmann::json& wanted) {
    nlohmann::json set = List();
    if (set.is_null()) return set;
    for (auto it = wanted.begin(); it != wanted.end(); ++it) set[it.key()] = it.value();
    // A quality named in the request wins over its identifier: a wanted
    // quality must not keep the name of the one it replaces.
    if (wanted.contains(JKEY_PRINTER_QUALITY_ID) && !wanted.contains(JKEY_PRINTER_QUALITY_NAME))
      set.erase(JKEY_PRINTER_QUALITY_NAME);
    auto reply = session_->Catalog().Create(session_->Catalog().Request(3, set));
    code_ = reply.code;
    lastResult_ = reply.result;
    return reply.result.is_null() ? nlohmann::json() : reply.result[JKEY_PRINTER_CURRENTSET];
  }

  // An untagged photograph of four flat quarters (colour of quarter 0 to 3,
  // left to right and top to bottom, as 8- or 16-bit samples), decoded.
  printtest::Photo MakeQuarters(const std::string& name, int bits,
                                const std::array<std::array<int, 3>, 4>& colors) {
    loadertest::TiffRecipe recipe;
    recipe.width = 320;  // photographs are 200 pixels or more a side
    recipe.height = 240;
    recipe.bits = static_cast<uint16_t>(bits);
    recipe.samplesFn = [colors](int x, int y, int c) {
      return colors[static_cast<size_t>((x >= 160 ? 1 : 0) + (y >= 120 ? 2 : 0))]
                   [static_cast<size_t>(c)];
    };
    const std::string source = session_->Work(name + ".tif");
    EXPECT_TRUE(loadertest::WriteTiff(source, recipe));
    return session_->DecodeFile(name, source);
  }

  // A page filling the paper of the last answer with one photograph (the
  // engine's quadrant photograph when none is given).
  printtest::PrintResult PrintPage(const nlohmann::json& set, int colorType, int bits,
                                   const std::function<bool(int, int)>& cancelWhen = {},
                                   const printtest::Photo* given = nullptr) {
    using nlohmann::json;
    const json paper = lastResult_[JKEY_PRINTER_PAPERINFO];
    const printtest::Photo photo = given ? *given : session_->MakePhoto("quads", 320, 240, bits);
    const json image = {{JKEY_EXIF_JSON_PATH, photo.exif},
                        {JKEY_DST_RAW_IMAGE_PATH, photo.raw},
                        {JKEY_ORIGINAL_IMAGE_PATH, photo.source},
                        {JKEY_RAW_IMAGE_WIDTH, photo.width},
                        {JKEY_RAW_IMAGE_HEIGHT, photo.height}};
    const json element = {{JKEY_IMAGE_LOCATION_X, 0},
                          {JKEY_IMAGE_LOCATION_Y, 0},
                          {JKEY_IMAGE_LOCATION_WIDTH, paper[JKEY_PRINTER_PAPER_WIDTH]},
                          {JKEY_IMAGE_LOCATION_HEIGHT, paper[JKEY_PRINTER_PAPER_HEIGHT]},
                          {JKEY_IMAGE_ROTATION, 0},
                          {JKEY_IMAGE_IMAGE, image}};
    json page = {{JKEY_PAGE_LAYOUT_TYPE, 0},
                 {JKEY_PAGE_COLOR_TYPE, colorType},
                 {JKEY_PAGE_PAPER_WIDTH, paper[JKEY_PRINTER_PAPER_WIDTH]},
                 {JKEY_PAGE_PAPER_HEIGHT, paper[JKEY_PRINTER_PAPER_HEIGHT]},
                 {JKEY_PAGE_LANDSCAPE, false},
                 {JKEY_PRINTER_PAPERINFO, paper},
                 {JKEY_PAGE_PRINT_BACK, false},
                 {JKEY_PAGE_BACK_COLOR, 0xFFFFFF},
                 {JKEY_PAGE_PRINT_FRAME_LINE, false},
                 {JKEY_PAGE_IMAGE_LAYOUT_LIST, {element}}};
    // Profile-managed colour matches to the media profile the catalogue named.
    if (colorType == 3) {
      page[JKEY_CM_OUT_PROFILE_PATH] = set[JKEY_ICC_PROFILE_PATH];
      page[JKEY_CM_RENDERING_INTENT] = 0;
    }
    const std::string pagePath = session_->Work("page.json");
    testsupport::WriteFile(pagePath, page.dump());
    return session_->Print({{JKEY_PAGE_JSON_PATH, pagePath},
                            {JKEY_PRINTER_VEX_FOLDER, session_->Catalog().Vex()},
                            {JKEY_PRINTER_CURRENTSET, set}},
                           cancelWhen);
  }

  static std::vector<std::string> Names(const nlohmann::json& list) {
    std::vector<std::string> out;
    for (const nlohmann::json& e : list) out.push_back(e[JKEY_PRINTER_NAME]);
    return out;
  }

 private:
  std::unique_ptr<printtest::PrintSession> session_;
  std::string queue_;
  nlohmann::json lastResult_;
  int code_ = -1;
};

// Waits (bounded) until the printer has checked a job after `after` and
// returns its record; empty when none came.
inline JobRecord NextCheckedJob(const TestPrinter& printer, int after, int* id = nullptr) {
  for (int i = 0; i < 1000; ++i) {
    for (const auto& [job, record] : printer.Jobs())
      if (job > after) {
        if (id) *id = job;
        return record;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

inline int LastJob(const TestPrinter& printer) {
  const auto jobs = printer.Jobs();
  return jobs.empty() ? 0 : jobs.rbegin()->first;
}

}  // namespace drivertest
