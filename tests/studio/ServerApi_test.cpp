// quillot-studio's HTTP API without a browser: the built server on a folder
// spooler, driven with an HTTP client. Who may ask, what bodies are
// refused and how, which files can be reached, and what the server does
// when the printer or the engine goes away.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/studio/ServerSession.h"

namespace {

using studiotest::ServerSession;
using studiotest::StudioWorld;

// Produces a readable reason: "no answer" when the request failed, the "error" member when the
// body is a JSON object that has one, and otherwise the raw body. With allow_exceptions false, bad
// JSON gives a discarded value, not an exception.
std::string ErrorOf(const httplib::Result& r) {
  if (!r) return "no answer";
  const auto doc = nlohmann::json::parse(r->body, nullptr, false);
  return doc.is_object() && doc.contains("error") ? doc["error"].get<std::string>() : r->body;
}

// Builds a one-page request: a single layout holding one placement of photograph id.
nlohmann::json OnePhotoPage(const std::string& id) {
  return {{"layout", {{"kind", "single"}}}, {"placements", {{{"photo", id}}}}};
}

// Polls the print status until the print is no longer running.
nlohmann::json WaitForPrint(ServerSession& server) {
  // 6000 polls 20 ms apart cap the wait at about 120 s. A status that is not an object keeps
  // polling. If the print never leaves running, null is returned so callers fail their state
  // checks instead of hanging.
  for (int i = 0; i < 6000; ++i) {
    const auto status = server.Json(server.Get("/api/print"))["print"];
    if (status.is_object() && status["state"] != "running") return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

TEST(ServerApi, OnlyTheStudiosOwnPageWithItsTokenIsAnswered) {
  StudioWorld world;
  ServerSession server(world);
  httplib::Client& c = server.Client();
  // own is the server's own host:port, used to build a same-origin Origin header.
  const std::string own = "127.0.0.1:" + std::to_string(server.Port());
  // A missing or wrong token or cookie gets 401. A valid token sent with a foreign Host, Origin,
  // another local port or a cross-site Sec-Fetch-Site gets 403. Only the token, alone or with
  // same-origin headers, gets 200.
  const struct {
    const char* what;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", {}, 401},
      {"a wrong token", {{"Authorization", "Bearer 0123"}}, 401},
      {"a wrong cookie",
       {{"Cookie", "quillot_studio_" + std::to_string(server.Port()) + "=x"}},
       401},
      {"another host name (DNS rebinding)",
       {{"Host", "attacker.example:" + std::to_string(server.Port())}, *server.Auth().begin()},
       403},
      {"a foreign Origin", {{"Origin", "http://attacker.example"}, *server.Auth().begin()}, 403},
      {"another local port's page",
       {{"Origin", "http://127.0.0.1:1"}, *server.Auth().begin()},
       403},
      {"a cross-site fetch", {{"Sec-Fetch-Site", "cross-site"}, *server.Auth().begin()}, 403},
      {"the token", {*server.Auth().begin()}, 200},
      {"the token and own Origin",
       {{"Origin", "http://" + own}, {"Sec-Fetch-Site", "same-origin"}, *server.Auth().begin()},
       200},
  };
  for (const auto& k : cases) {
    const auto r = c.Get("/api/state", k.headers);
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, k.status) << k.what << ": " << r->body;
    // Every answer, refusals included, must begin its Content-Security-Policy with default-src
    // 'none'. Comparing find with 0 requires it at the very start.
    EXPECT_EQ(r->get_header_value("Content-Security-Policy").find("default-src 'none'"), 0u)
        << k.what;
    if (k.status != 200) {
      // Refusals must state a reason, whether as a JSON error or as a body.
      EXPECT_FALSE(ErrorOf(r).empty());
    }
  }

  // The printed address trades the token for a cookie and drops it from the URL.
  const auto opened = c.Get("/?token=" + server.Token());
  ASSERT_TRUE(opened);
  // 303 with Location "/" sends the browser to the bare page, so the token no longer stays in the
  // address bar.
  EXPECT_EQ(opened->status, 303);
  EXPECT_EQ(opened->get_header_value("Location"), "/");
  const std::string cookie = opened->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  // Only the name=value part before the first ';' is sent back, the way a browser returns a
  // cookie.
  const auto withCookie = c.Get("/api/state", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(withCookie);
  EXPECT_EQ(withCookie->status, 200);
  const auto badToken = c.Get("/?token=" + std::string(64, '0'));
  ASSERT_TRUE(badToken);
  // A wrong token on the page address gets 401 and must not set any cookie.
  EXPECT_EQ(badToken->status, 401);
  EXPECT_TRUE(badToken->get_header_value("Set-Cookie").empty());
}

TEST(ServerApi, BadRequestsAreRefusedWithAReason) {
  StudioWorld world;
  // The upload limit is set to 1, and the oversized-upload case expects the reason to mention 1
  // MiB.
  ServerSession server(world, {"--max-upload=1"});
  server.AddPhoto("a.jpg");
  const std::string photo = server.PhotoId("a.jpg");
  ASSERT_FALSE(photo.empty());
  httplib::Client& c = server.Client();
  // big is 1100 KiB of spaces. Appended after a complete JSON object it is still valid JSON, so
  // only the size can cause the 413.
  const std::string big(1100 * 1024, ' ');
  const struct {
    const char* what;
    std::string path, body, type;
    int status;
    const char* says;
  } cases[] = {
      {"bad JSON", "/api/printers", "{\"paper\": ", "application/json", 400, "not valid JSON"},
      {"not JSON", "/api/preview", "page=1", "application/x-www-form-urlencoded", 415,
       "must be JSON"},
      {"oversized JSON", "/api/preview", "{\"page\":{}}" + big, "application/json", 413,
       "larger than"},
      {"unknown member", "/api/printers", R"({"colour": 1})", "application/json", 400,
       "unknown member colour"},
      {"wrong type", "/api/printers", R"({"media": "glossy"})", "application/json", 400,
       "media must be an id"},
      {"unknown photograph", "/api/preview", R"({"page": {"placements": [{"photo": "p999"}]}})",
       "application/json", 400, "unknown photograph 'p999'"},
      {"a path for a photograph", "/api/preview",
       R"({"page": {"placements": [{"photo": "../../etc/passwd"}]}})", "application/json", 400,
       "unknown photograph"},
      {"a typo in the page", "/api/preview", R"({"page": {"layuot": {}}})", "application/json", 400,
       "unknown member layuot"},
      {"an impossible layout", "/api/preview",
       R"({"page": {"layout": {"kind": "grid", "rows": 3, "columns": 3, "gutterMm": 120}}})",
       "application/json", 422, "leave no room"},
      {"too many copies", "/api/print", R"({"pages": [{}], "copies": 1000})", "application/json",
       400, "copies must be"},
      {"an upload that is no photograph", "/api/photos?name=notes.txt", "hello",
       "application/octet-stream", 400, "not named as a photograph"},
      {"an oversized upload", "/api/photos?name=big.jpg", std::string(1536 * 1024, 'x'),
       "application/octet-stream", 413, "larger than the 1 MiB"},
  };
  for (const auto& k : cases) {
    // Every post carries the session's auth headers, so each refusal here is about the body and
    // not about access.
    const auto r = c.Post(k.path, server.Auth(), k.body, k.type.c_str());
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, k.status) << k.what << ": " << r->body;
    EXPECT_NE(ErrorOf(r).find(k.says), std::string::npos) << k.what << ": " << ErrorOf(r);
  }
  // Addresses that name files are not files.
  for (const char* path : {"/api/library?folder=..%2F..", "/api/library?folder=/etc",
                           "/api/photos/../../etc/passwd/thumbnail", "/../../etc/passwd",
                           "/api/preview/99.png", "/index.html/../../etc/passwd"}) {
    const auto r = server.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_GE(r->status, 400) << path;
    EXPECT_LT(r->status, 500) << path;
    EXPECT_EQ(r->body.find("root:"), std::string::npos) << path;
  }
}

TEST(ServerApi, LibraryShowsOnlyPhotographsInsideItsFolders) {
  StudioWorld world;
  const std::string outside = world.Root() + "/outside";
  std::filesystem::create_directories(outside);
  ASSERT_TRUE(studiotest::WritePatternJpeg(outside + "/secret.jpg", 300, 300, 0));
  ServerSession server(world);
  const std::string lib = server.Library();
  server.AddPhoto("inside.jpg");
  server.AddPhoto("album/deep.jpg");
  testsupport::WriteFile(lib + "/notes.txt", "not a photograph");
  namespace fs = std::filesystem;
  // Two links point out of the library, to a file and to a folder, and one points to a photograph
  // inside it.
  fs::create_symlink(outside + "/secret.jpg", lib + "/escape.jpg");
  fs::create_directory_symlink(outside, lib + "/escape-folder");
  fs::create_symlink(lib + "/inside.jpg", lib + "/alias.jpg");

  const auto root = server.Json(server.Get("/api/library"));
  ASSERT_EQ(root["folders"].size(), 1u);
  const auto listing =
      server.Json(server.Get("/api/library?folder=" + root["folders"][0]["id"].get<std::string>()));
  std::vector<std::string> names, folders;
  for (const auto& p : listing["photos"]) names.push_back(p["name"]);
  for (const auto& f : listing["folders"]) folders.push_back(f["name"]);
  // Only alias.jpg and inside.jpg are listed, in name order. The outward links and the text file
  // are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"alias.jpg", "inside.jpg"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"album"}));
  const auto deep = server.Json(
      server.Get("/api/library?folder=" + listing["folders"][0]["id"].get<std::string>()));
  ASSERT_EQ(deep["photos"].size(), 1u);
  // A nested folder's parent id leads back to the top-level folder.
  EXPECT_EQ(deep["parent"]["id"], root["folders"][0]["id"]);

  // A photograph whose file is swapped for a link out of the library after
  // it was listed is no longer served.
  const std::string id = listing["photos"][1]["id"];
  const auto thumb = server.Get("/api/photos/" + id + "/thumbnail");
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->status, 200);
  EXPECT_EQ(thumb->get_header_value("Content-Type"), "image/png");
  // substr(1, 3) skips the first byte of the PNG signature, which is followed by the letters PNG.
  EXPECT_EQ(thumb->body.substr(1, 3), "PNG");
  fs::remove(lib + "/inside.jpg");
  fs::create_symlink(outside + "/secret.jpg", lib + "/inside.jpg");
  // Same id, but the file is now a link out of the library, so the thumbnail must be refused with
  // 404.
  const auto swapped = server.Get("/api/photos/" + id + "/thumbnail");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->status, 404) << swapped->body;
}

TEST(ServerApi, UploadsBecomePhotographsOfTheSession) {
  StudioWorld world;
  ServerSession server(world);
  const std::string jpeg = world.Work() + "/up.jpg";
  ASSERT_TRUE(studiotest::WritePatternJpeg(jpeg, 400, 300, 0));
  // The name contains ../../ but is expected to come back as up.jpg with 201, and nothing may be
  // written outside the session.
  const auto r = server.Client().Post("/api/photos?name=../../up.jpg", server.Auth(),
                                      testsupport::ReadFile(jpeg), "image/jpeg");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  const auto photo = server.Json(r)["photo"];
  EXPECT_EQ(photo["name"], "up.jpg");
  // Uploads are listed apart from library folders, and the new photograph is the only entry.
  const auto listed = server.Json(server.Get("/api/library"))["uploads"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], photo["id"]);
  // An uploaded photograph can be placed on a page like a library photograph.
  const auto preview = server.Post("/api/preview", {{"page", OnePhotoPage(photo["id"])}});
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->status, 200) << preview->body;
  // Nothing was written outside the session.
  EXPECT_FALSE(std::filesystem::exists(world.Root() + "/up.jpg"));
}

// The chosen paper and media must survive a server restart in the same world.
TEST(ServerApi, RemembersThePrinterPaperAndMedia) {
  StudioWorld world;
  {
    ServerSession server(world);
    // Paper and media are chosen by numeric id.
    const auto r = server.Post("/api/printers", {{"paper", 13}, {"media", 14}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(server.Json(r)["selected"]["paper"], 13);
    // A clean stop (status 0) comes before the second session, which reads the stored selection.
    EXPECT_EQ(server.Stop(), 0);
  }
  ServerSession again(world);
  const auto selected = again.Json(again.Get("/api/printers"))["selected"];
  EXPECT_EQ(selected["paper"], 13);
  EXPECT_EQ(selected["media"], 14);
}

TEST(ServerApi, APrinterThatVanishedIsReportedInWords) {
  StudioWorld world;
  ServerSession server(world);
  server.AddPhoto("a.jpg");
  const std::string photo = server.PhotoId("a.jpg");
  ASSERT_EQ(server.Get("/api/printers")->status, 200);
  // The queue disappears from the spooler while the studio runs.
  testsupport::WriteFile(world.Spooler() + "/queues.json",
                         R"({"queues":[{"name":"Roll Printer","driver":"Pellion LF-4600"}]})");
  const auto print = server.Post("/api/print", {{"pages", {OnePhotoPage(photo)}}});
  ASSERT_TRUE(print);
  // 202 means the print is accepted before the queue is reached, so the failure shows up only in
  // the print status.
  ASSERT_EQ(print->status, 202) << print->body;
  const auto status = WaitForPrint(server);
  EXPECT_EQ(status["state"], "failed");
  EXPECT_NE(status["message"].get<std::string>().find("could not be reached"), std::string::npos)
      << status;
  EXPECT_TRUE(world.Printed().empty());

  const auto choose = server.Post("/api/printers", {{"printer", "Gone Printer"}});
  ASSERT_TRUE(choose);
  // Choosing a printer the spooler does not list gets 404 and the exact sentence checked below.
  EXPECT_EQ(choose->status, 404);
  EXPECT_EQ(ErrorOf(choose), "There is no printer 'Gone Printer'.");
}

TEST(ServerApi, AnEngineThatDiedIsRestartedAndTheServerSaysSo) {
  StudioWorld world;
  ServerSession server(world);
  server.AddPhoto("a.jpg");
  const std::string photo = server.PhotoId("a.jpg");
  const auto before = server.Json(server.Get("/api/state"))["engine"];
  const int pid = before["pid"];
  ASSERT_GT(pid, 0);
  // SIGKILL gives the engine no chance to exit cleanly, and the notice is expected to report it as
  // signal 9.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // The next request that needs the engine gets it back, and says so.
  const auto preview = server.Post("/api/preview", {{"page", OnePhotoPage(photo)}});
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->status, 200) << preview->body;
  const auto doc = server.Json(preview);
  ASSERT_TRUE(doc.contains("notice")) << doc;
  EXPECT_NE(doc["notice"].get<std::string>().find("started again"), std::string::npos);
  EXPECT_NE(doc["notice"].get<std::string>().find("signal 9"), std::string::npos);
  const auto after = server.Json(server.Get("/api/state"))["engine"];
  // The state counts one restart and reports a different process id.
  EXPECT_EQ(after["restarts"], 1);
  EXPECT_NE(after["pid"], pid);
  // And printing works on the new engine.
  const auto print = server.Post("/api/print", {{"pages", {OnePhotoPage(photo)}}});
  ASSERT_TRUE(print);
  ASSERT_EQ(print->status, 202) << print->body;
  // A print on the restarted engine must reach the printed state and leave exactly one page in the
  // spooler.
  EXPECT_EQ(WaitForPrint(server)["state"], "printed");
  EXPECT_EQ(world.Printed().size(), 1u);
}

}  // namespace
