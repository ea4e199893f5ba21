// A running quillot-studio for the API tests: the built server on the test
// world's folder spooler and library folder, its printed address read from
// its standard output, and an HTTP client that carries the token.
#pragma once

#include <httplib.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/studio/ChildProcess.h"
#include "tests/studio/StudioFixture.h"

namespace studiotest {

class ServerSession {
 public:
  explicit ServerSession(StudioWorld& world, std::vector<std::string> extra = {}) : world_(world) {
    library_ = world.Root() + "/library";
    std::filesystem::create_directories(library_);
    Start(std::move(extra));
  }

  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {QUILLOT_STUDIO_PATH, "--library=" + library_,
                                     "--engine=" + std::string(QUILLOT_RENDERHOST_PATH),
                                     "--catalog=" + world_.Vex(),
                                     "--state=" + world_.Root() + "/state/studio.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto env = world_.Environment();
    env["XDG_CACHE_HOME"] = world_.Root() + "/cache";
    server_.reset();
    server_ = std::make_unique<ChildProcess>(args, env);
    const std::string line = server_->WaitForLine(
        true, [](const std::string& l) { return l.find("http://") != std::string::npos; }, 60000);
    std::smatch m;
    if (!std::regex_search(line, m,
                           std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))"))) {
      throw std::runtime_error("quillot-studio printed no address: " + server_->Err());
    }
    port_ = std::stoi(m[1]);
    token_ = m[2];
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(120, 0);
  }

  // Stops the server with SIGTERM and returns its exit status.
  int Stop() {
    server_->Signal(SIGTERM);
    return server_->Wait(60000);
  }

  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token_}}; }
  httplib::Result Get(const std::string& path) { return client_->Get(path, Auth()); }
  httplib::Result Post(const std::string& path, const nlohmann::json& body) {
    return client_->Post(path, Auth(), body.dump(), "application/json");
  }
  nlohmann::json Json(const httplib::Result& r) const {
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
  }

  // Writes a pattern photograph into the library folder (or a subfolder).
  std::string AddPhoto(const std::string& relative, int width = 600, int height = 400) {
    const std::string path = library_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(WritePatternJpeg(path, width, height, 0));
    return path;
  }
  // The id of a photograph listed in the library's first folder.
  std::string PhotoId(const std::string& name) {
    const auto roots = Json(Get("/api/library"));
    const std::string folder = roots["folders"][0]["id"];
    const auto listing = Json(Get("/api/library?folder=" + folder));
    for (const auto& p : listing["photos"]) {
      if (p["name"] == name) return p["id"];
    }
    ADD_FAILURE() << "no photograph " << name << " in " << listing;
    return {};
  }

  httplib::Client& Client() { return *client_; }
  ChildProcess& Process() { return *server_; }
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  const std::string& Library() const { return library_; }

 private:
  StudioWorld& world_;
  std::string library_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
  std::string token_;
};

}  // namespace studiotest
