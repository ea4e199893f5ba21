/*
 * Wires cpp-httplib to StudioService behind a SecurityGate. Bind loads the front-end files, binds
 * the port, builds the gate from the bound port and then registers the routes. Because of this
 * order, Url, Gate, Run and every handler need a successful Bind first. Each request passes the
 * pre-routing handler, which either answers it itself (the token exchange or a refusal) or lets
 * the routes run. API answers are sent with no-store caching and the front-end files with
 * no-cache.
 */
#include "studio/server/HttpServer.h"

#include <httplib.h>

namespace studio {
namespace {

// Scripts, styles, pictures and requests only from the studio itself; no
// frames, no plug-ins, no inline code.
constexpr char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; "
    "connect-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

constexpr char kNoFrontEnd[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quillot "
    "Studio</title></head><body><h1>Quillot Studio</h1><p>This build has no browser front end "
    "(it was built with QUILLOT_STUDIO_WEB=OFF). The API under /api answers.</p></body></html>";

// Every API answer goes through here, so no cache keeps any of them.
void Send(httplib::Response& res, const ApiResponse& answer) {
  res.status = answer.status;
  res.set_content(answer.body, answer.contentType.c_str());
  res.set_header("Cache-Control", "no-store");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  Send(res, ApiResponse::Error(status, message));
}

// A prefix test: rfind from position 0 can only match at the start of the path.
bool IsApi(const std::string& path) { return path.rfind("/api/", 0) == 0; }

}  // namespace

HttpServer::HttpServer(StudioService& service, HttpOptions options)
    : service_(service),
      options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Bind(std::string& error) {
  // An empty folder skips loading, which leaves the assets empty so that / serves the placeholder
  // page.
  if (!options_.webFolder.empty() && !assets_.Load(options_.webFolder)) {
    error = "the front end folder " + options_.webFolder + " holds no index.html";
    return false;
  }
  // bind_to_any_port returns the port it chose. A fixed port is kept when binding succeeds, and -1
  // marks a failure for the check below.
  port_ = options_.port == 0
              ? server_->bind_to_any_port(options_.host)
              : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
            " (in use, or not an address of this machine)";
    return false;
  }
  const std::string p = ":" + std::to_string(port_);
  // These are the Host values the gate accepts: the loopback names plus the bound host, with an
  // IPv6 literal in brackets as it appears in a Host header. For host ::1 on port 8080, the last
  // entry repeats [::1]:8080.
  std::vector<std::string> hosts = {"127.0.0.1" + p, "localhost" + p, "[::1]" + p};
  const bool v6 = options_.host.find(':') != std::string::npos;
  hosts.push_back((v6 ? "[" + options_.host + "]" : options_.host) + p);
  // Each Bind makes a new token, and the cookie name carries the port, so studios on different
  // ports use different cookies.
  gate_ = std::make_unique<SecurityGate>(SecurityGate::NewToken(), hosts,
                                         "quillot_studio_" + std::to_string(port_));
  // Routes must come after the gate exists, because the handlers dereference gate_.
  Routes();
  return true;
}

std::string HttpServer::Url() const {
  const bool v6 = options_.host.find(':') != std::string::npos;
  // A wildcard listen address cannot be opened in a browser, so the loopback address is printed
  // instead.
  const std::string host = options_.host == "0.0.0.0" || options_.host == "::"
                               ? "127.0.0.1"
                               : (v6 ? "[" + options_.host + "]" : options_.host);
  return "http://" + host + ":" + std::to_string(port_) + "/?token=" + gate_->Token();
}

bool HttpServer::Run() { return server_->listen_after_bind(); }

void HttpServer::Stop() {
  if (server_) server_->stop();
}

void HttpServer::Routes() {
  using httplib::Request;
  using httplib::Response;
  httplib::Server& s = *server_;
  // The payload cap is the largest upload plus 1 MiB (1u << 20 = 1048576 bytes); JSON bodies get
  // their own smaller cap in the body helper.
  s.set_payload_max_length(static_cast<size_t>(service_.MaxUploadBytes()) + (1u << 20));
  s.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Referrer-Policy", "no-referrer"},
                         {"Cross-Origin-Resource-Policy", "same-origin"},
                         {"Cross-Origin-Opener-Policy", "same-origin"}});

  s.set_pre_routing_handler([this](const Request& req, Response& res) {
    RequestFacts facts;
    facts.host = req.get_header_value("Host");
    facts.origin = req.get_header_value("Origin");
    facts.fetchSite = req.get_header_value("Sec-Fetch-Site");
    facts.cookie = req.get_header_value("Cookie");
    facts.authorization = req.get_header_value("Authorization");
    // The printed address: the token becomes a cookie and leaves the URL.
    if (req.method == "GET" && req.path == "/" && req.has_param("token")) {
      const GateVerdict place = gate_->CheckPlace(facts);
      if (place != GateVerdict::kAllow) {
        SendError(res, 403, SecurityGate::Explain(place));
      } else if (!gate_->TokenMatches(req.get_param_value("token"))) {
        SendError(res, 401, SecurityGate::Explain(GateVerdict::kNoToken));
      } else {
        res.set_header("Set-Cookie", gate_->SessionCookie());
        res.set_redirect("/", 303);
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    // Every other request, front-end files included, needs the gate's allowance. A kNoToken
    // verdict gives a 401, and any other refusal a 403.
    const GateVerdict verdict = gate_->Check(facts);
    if (verdict == GateVerdict::kAllow) return httplib::Server::HandlerResponse::Unhandled;
    SendError(res, verdict == GateVerdict::kNoToken ? 401 : 403, SecurityGate::Explain(verdict));
    return httplib::Server::HandlerResponse::Handled;
  });

  s.set_error_handler([](const Request& req, Response& res) {
    // A body that is already set, such as a route's own error, is kept; only empty error answers
    // get a message here.
    if (!res.body.empty()) return;
    const char* text = res.status == 404   ? "There is nothing at this address."
                       : res.status == 413 ? "The request body is too large."
                       : res.status == 400 ? "The request could not be read."
                                           : "The request failed.";
    SendError(res, res.status, text);
    (void)req;
  });
  s.set_exception_handler([](const Request&, Response& res, const std::exception_ptr&) {
    SendError(res, 500, "The server failed on this request.");
  });

  // A JSON request body: declared as JSON, capped, parsed; false after
  // answering the request with what is wrong.
  const auto body = [this](const Request& req, Response& res, nlohmann::json& json) {
    // A prefix test, so "application/json; charset=utf-8" passes.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      SendError(res, 415, "The request body must be JSON (Content-Type: application/json).");
      return false;
    }
    // With the default cap of 1 MiB, the message says 1024 KiB.
    if (req.body.size() > options_.maxJsonBytes) {
      SendError(res, 413,
                "The request body is larger than the " +
                    std::to_string(options_.maxJsonBytes >> 10) + " KiB allowed.");
      return false;
    }
    try {
      json = nlohmann::json::parse(req.body);
    } catch (const nlohmann::json::parse_error& e) {
      SendError(res, 400, std::string("The request body is not valid JSON: ") + e.what());
      return false;
    }
    return true;
  };

  s.Get("/api/state", [this](const Request&, Response& res) { Send(res, service_.State()); });
  s.Get("/api/printers", [this](const Request&, Response& res) { Send(res, service_.Printers()); });
  s.Post("/api/printers", [this, body](const Request& req, Response& res) {
    nlohmann::json json;
    if (body(req, res, json)) Send(res, service_.ChangePrinter(json));
  });
  s.Get("/api/library", [this](const Request& req, Response& res) {
    Send(res, service_.Library(req.get_param_value("folder")));
  });
  // matches[1] is the captured id, such as p12; ids without the p prefix match no route.
  s.Get(R"(/api/photos/(p\d+)/thumbnail)", [this](const Request& req, Response& res) {
    Send(res, service_.Thumbnail(req.matches[1]));
  });
  // The upload body is the raw file, so it skips the JSON helper and is capped only by the payload
  // limit set in Routes.
  s.Post("/api/photos", [this](const Request& req, Response& res) {
    if (!req.has_param("name")) {
      SendError(res, 400, "Name the uploaded file: /api/photos?name=FILE.");
      return;
    }
    Send(res, service_.Upload(req.get_param_value("name"), req.body));
  });
  s.Post("/api/preview", [this, body](const Request& req, Response& res) {
    nlohmann::json json;
    if (body(req, res, json)) Send(res, service_.Preview(json));
  });
  s.Get(R"(/api/preview/(\d+)\.png)", [this](const Request& req, Response& res) {
    Send(res, service_.PreviewImage(req.matches[1]));
  });
  s.Post("/api/print", [this, body](const Request& req, Response& res) {
    nlohmann::json json;
    if (body(req, res, json)) Send(res, service_.Print(json));
  });
  s.Get("/api/print",
        [this](const Request&, Response& res) { Send(res, service_.PrintStatusNow()); });
  s.Post("/api/print/cancel",
         [this](const Request&, Response& res) { Send(res, service_.CancelPrint()); });

  // The front end: only the files read at start-up, by exact name.
  s.Get(R"(/.*)", [this](const Request& req, Response& res) {
    // This catch-all is registered last. An unknown /api/ address gets an API 404 here instead of
    // a file lookup.
    if (IsApi(req.path)) {
      SendError(res, 404, "There is no such API address.");
      return;
    }
    if (assets_.Empty() && req.path == "/") {
      res.set_content(kNoFrontEnd, "text/html; charset=utf-8");
      return;
    }
    // / is served as /index.html.
    const WebAsset* asset = assets_.Find(req.path == "/" ? "/index.html" : req.path);
    if (asset == nullptr) {
      SendError(res, 404, "There is nothing at this address.");
      return;
    }
    res.set_content(asset->bytes, asset->contentType.c_str());
    // no-cache lets the browser keep the file but makes it revalidate the file on each use.
    res.set_header("Cache-Control", "no-cache");
  });
}

}  // namespace studio
