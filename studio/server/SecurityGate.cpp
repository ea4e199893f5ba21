#include "studio/server/SecurityGate.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace studio {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of one cookie in a Cookie header ("a=1; b=2").
std::string_view CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const size_t semicolon = header.find(';');
    std::string_view pair = Trim(header.substr(0, semicolon));
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && Trim(pair.substr(0, equals)) == name) {
      return Trim(pair.substr(equals + 1));
    }
    if (semicolon == std::string_view::npos) break;
    header.remove_prefix(semicolon + 1);
  }
  return {};
}

}  // namespace

SecurityGate::SecurityGate(std::string token, const std::vector<std::string>& hosts,
                           std::string cookieName)
    : token_(std::move(token)), cookieName_(std::move(cookieName)) {
  // Hosts are lower-cased once here, and Check lower-cases the request's Host and Origin to
  // compare with them.
  for (const std::string& h : hosts) hosts_.push_back(Lower(h));
}

std::string SecurityGate::NewToken() {
  std::random_device device;  // the kernel's random source
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Makes eight 32-bit draws, each written as eight hex digits with the low nibble first: 64
  // digits carrying 256 bits.
  for (int i = 0; i < 8; ++i) {
    uint32_t word = device();
    for (int j = 0; j < 8; ++j) {
      token += kHex[word & 0xF];
      word >>= 4;
    }
  }
  return token;
}

bool SecurityGate::TokenMatches(std::string_view candidate) const {
  // Compared in constant time for equal lengths.
  if (candidate.size() != token_.size() || token_.empty()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < token_.size(); ++i) {
    // Every byte's XOR is ORed into one value, so the loop does not stop at the first difference.
    difference |= static_cast<unsigned char>(candidate[i] ^ token_[i]);
  }
  return difference == 0;
}

GateVerdict SecurityGate::CheckPlace(const RequestFacts& request) const {
  if (std::find(hosts_.begin(), hosts_.end(), Lower(request.host)) == hosts_.end()) {
    return GateVerdict::kUnknownHost;
  }
  if (!request.origin.empty()) {
    const std::string origin = Lower(request.origin);
    bool own = false;
    for (const std::string& h : hosts_) own = own || origin == "http://" + h;
    if (!own) return GateVerdict::kForeignOrigin;
  }
  // "same-origin", "none" and an absent header pass. A request from another origin of the same
  // site is refused.
  if (request.fetchSite == "cross-site" || request.fetchSite == "same-site") {
    return GateVerdict::kForeignOrigin;
  }
  return GateVerdict::kAllow;
}

GateVerdict SecurityGate::Check(const RequestFacts& request) const {
  const GateVerdict place = CheckPlace(request);
  if (place != GateVerdict::kAllow) return place;
  if (TokenMatches(CookieValue(request.cookie, cookieName_))) return GateVerdict::kAllow;
  const std::string_view auth = Trim(request.authorization);
  // The scheme word is matched without regard to case and must be followed by something, so
  // "Bearer " alone is refused.
  if (auth.size() > 7 && Lower(auth.substr(0, 7)) == "bearer " &&
      TokenMatches(Trim(auth.substr(7)))) {
    return GateVerdict::kAllow;
  }
  return GateVerdict::kNoToken;
}

std::string SecurityGate::SessionCookie() const {
  // The cookie has no Max-Age or Expires, so it lasts for the browser session.
  return cookieName_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

const char* SecurityGate::Explain(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::kAllow: return "";
    case GateVerdict::kUnknownHost:
      return "This server answers only under its own address (the Host header names another).";
    case GateVerdict::kForeignOrigin: return "Requests from other sites' pages are refused.";
    case GateVerdict::kNoToken:
      return "Open the address that quillot-studio printed when it started: it carries the "
             "access token.";
  }
  // This is reached only for a value outside the enum's named cases.
  return "";
}

}  // namespace studio
