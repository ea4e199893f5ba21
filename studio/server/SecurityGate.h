// Who may talk to the studio's server. It listens on loopback and hands out
// one random token in the address it prints; a browser that opens that
// address gets the token as a same-site, script-inaccessible cookie, and
// every later request must carry it (cookie, or "Authorization: Bearer"
// for scripts). Before the token, every request must name one of the
// server's own addresses in Host (a page whose name was rebound to
// 127.0.0.1 sends its own name) and, when the browser says where a request
// comes from (Origin, Sec-Fetch-Site), come from the studio's own page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace studio {

enum class GateVerdict {
  kAllow,
  kUnknownHost,    // Host is not one of the server's addresses
  kForeignOrigin,  // a request from another site's page
  kNoToken,        // no token, or the wrong one
};

struct RequestFacts {
  std::string host;           // Host header
  std::string origin;         // Origin header, empty when absent
  std::string fetchSite;      // Sec-Fetch-Site header, empty when absent
  std::string cookie;         // Cookie header
  std::string authorization;  // Authorization header
};

class SecurityGate {
 public:
  // hosts: "127.0.0.1:8631" and the like, each as a browser writes Host.
  SecurityGate(std::string token, const std::vector<std::string>& hosts, std::string cookieName);

  // 32 random bytes as 64 hexadecimal digits.
  static std::string NewToken();

  GateVerdict Check(const RequestFacts& request) const;
  // Host and origin only (the address that carries the token).
  GateVerdict CheckPlace(const RequestFacts& request) const;
  bool TokenMatches(std::string_view candidate) const;

  // The Set-Cookie value that hands the token to the browser.
  std::string SessionCookie() const;
  // A sentence for a refused request.
  static const char* Explain(GateVerdict verdict);

  const std::string& Token() const { return token_; }

 private:
  std::string token_;
  std::vector<std::string> hosts_;
  std::string cookieName_;
};

}  // namespace studio
