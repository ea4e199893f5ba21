// The studio's HTTP server (cpp-httplib): the JSON API of StudioService and
// the front end's files, behind the SecurityGate, with a
// Content-Security-Policy and size-capped bodies on every answer.
//
//   GET  /?token=T              hands the token to the browser as a cookie, then /
//   GET  /                      the front end (index.html) and its files
//   GET  /api/state             engine, print status, limits
//   GET  /api/printers          printers and the current choices
//   POST /api/printers          change printer, paper, source, media, quality, border
//   GET  /api/library?folder=ID library folders, their folders and photographs
//   GET  /api/photos/ID/thumbnail  PNG
//   POST /api/photos?name=FILE  upload (the body is the file)
//   POST /api/preview           compose and draw a page: JSON with the PNG's address
//   GET  /api/preview/N.png
//   POST /api/print             print pages; GET /api/print its status
//   POST /api/print/cancel
#pragma once

#include <memory>
#include <string>

#include "studio/server/SecurityGate.h"
#include "studio/server/StudioService.h"
#include "studio/server/WebAssets.h"

namespace httplib {
class Server;
}

namespace studio {

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 0;           // 0: any free port
  std::string webFolder;  // empty: no front end (the API still answers)
  size_t maxJsonBytes = 1u << 20;
};

class HttpServer {
 public:
  HttpServer(StudioService& service, HttpOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the port. False with a message.
  bool Bind(std::string& error);
  // Serves until Stop(); returns false when serving failed.
  bool Run();
  void Stop();

  int Port() const { return port_; }
  // The address to open: http://HOST:PORT/?token=...
  std::string Url() const;
  const SecurityGate& Gate() const { return *gate_; }

 private:
  void Routes();

  StudioService& service_;
  HttpOptions options_;
  WebAssets assets_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<SecurityGate> gate_;
  int port_ = 0;
};

}  // namespace studio
