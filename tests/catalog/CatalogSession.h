// A renderhost on a folder spooler of its own: queues.json written by the
// test, the built driver folder, and a driver-data folder for the caches.
// Runs CreatePrintSettingList as the front end does (start, then poll
// until done) and the synchronous catalogue commands.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/JsonKeys.h"
#include "tests/settingslink/DriverTestEnv.h"
#include "tests/support/RenderhostProcess.h"
#include "tests/support/TestSupport.h"

namespace catalogtest {

struct Reply {
  int code = -1;          // RESULT_KEY of the finished job or the reply
  nlohmann::json result;  // the result file, null when none was written
  nlohmann::json reply;   // the reply document (the job's poll reply)
};

class CatalogSession {
 public:
  explicit CatalogSession(const std::string& queuesJson,
                          std::map<std::string, std::string> env = {}) {
    testsupport::WriteFile(dir_.path() + "/queues.json", queuesJson);
    testsupport::WriteFile(dir_.path() + "/.keep", "");
    vex_ = dir_.path() + "/vex";
    std::filesystem::create_directories(vex_);
    env.emplace("QUILLOT_SPOOLER", "folder:" + dir_.path());
    env.emplace("QUILLOT_DRIVER_DIR", drivertest::BuiltDriverDir());
    env.emplace("HOME", dir_.path());
    env_ = env;
    Restart();
  }
  void Restart() {
    engine_.reset();
    engine_ = std::make_unique<testsupport::RenderhostProcess>(env_);
  }

  const std::string& Folder() const { return dir_.path(); }
  const std::string& Vex() const { return vex_; }
  std::string ResultPath() const { return dir_.path() + "/result.json"; }
  testsupport::RenderhostProcess& Engine() { return *engine_; }

  // The request of the print dialog; currentSet may be null.
  nlohmann::json Request(int kind, const nlohmann::json& currentSet) const {
    nlohmann::json r = {{JKEY_PRINTER_CHANGED_PARAM, kind},
                        {JKEY_PRINTER_VEX_FOLDER, vex_},
                        {JKEY_PRINTER_JSON_PATH, ResultPath()},
                        {JKEY_PRINTER_TARGETRESOLUTION, 360}};
    if (!currentSet.is_null()) r[JKEY_PRINTER_CURRENTSET] = currentSet;
    return r;
  }

  Reply Create(const nlohmann::json& request) {
    std::filesystem::remove(ResultPath());
    Reply out;
    auto started = engine_->Call("CreatePrintSettingList", request.dump());
    if (!started || started->GetNumber(RESULT_KEY) != 0) return out;
    for (int i = 0; i < 6000; ++i) {
      auto poll =
          engine_->Call("ProgressForPrintSettings", R"({"JKEY_PRINTER_FUNC_CANCEL":false})");
      if (!poll) return out;
      if (poll->GetNumber(JKEY_PRINTER_PROGRESS_VALUE) >= 100) {
        out.code = static_cast<int>(poll->GetNumber(RESULT_KEY));
        out.reply = nlohmann::json::parse(poll->Serialize(), nullptr, false);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ReadResult(out);
    return out;
  }

  Reply Call(const std::string& command, const nlohmann::json& request) {
    std::filesystem::remove(ResultPath());
    Reply out;
    auto reply = engine_->Call(command, request.dump());
    if (!reply) return out;
    out.code = static_cast<int>(reply->GetNumber(RESULT_KEY));
    out.reply = nlohmann::json::parse(reply->Serialize(), nullptr, false);
    ReadResult(out);
    return out;
  }

 private:
  void ReadResult(Reply& out) const {
    if (testsupport::PathExists(ResultPath()))
      out.result = nlohmann::json::parse(testsupport::ReadFile(ResultPath()), nullptr, false);
  }

  testsupport::TempDir dir_;
  std::string vex_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<testsupport::RenderhostProcess> engine_;
};

}  // namespace catalogtest
