/*
 * Opens one libcups HTTP connection to a printer URI, then builds and sends IPP requests over it,
 * keeping any failure in a SpoolFailure instead of throwing. The constructor splits the URI into
 * host, port and resource, connects, and installs the wait bound so a silent printer ends the
 * request. NewRequest stamps each request with printer-uri and a user name. Do sends the request
 * and returns the response, or null with failure_ filled through RecordLastError. StringValue
 * copies attribute text under a byte bound without leaving half a UTF-8 character at the end.
 */
#include "platform/spooler/IppConnection.h"

#include <unistd.h>

#include <cstring>

#include "platform/spooler/IppUri.h"

namespace platform::ipp {
namespace {

// Gives up a request that has waited the bound.
int GiveUp(http_t*, void*) { return 0; }

// Falls back to a fixed name when libcups gives no user or an empty one, so requesting-user-name
// is never blank.
std::string UserName() {
  if (const char* user = cupsUser(); user && *user) return user;
  return "quillot";
}

}  // namespace

Connection::Connection(const std::string& uri) : uri_(uri) {
  if (!IsIppUri(uri)) {
    failure_ = {"not an ipp:// or ipps:// printer URI: " + uri.substr(0, 200), true};
    return;
  }
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof(scheme), user, sizeof(user),
                  host, sizeof(host), &port, resource, sizeof(resource));
  host_ = host;
  // An empty resource from the URI falls back to /ipp/print.
  resource_ = resource[0] ? resource : "/ipp/print";
  const bool secure = std::strcmp(scheme, "ipps") == 0;
  const int timeout = IppTimeoutMs();
  // ipps always encrypts; plain ipp switches to TLS only if the printer asks for it.
  http_ = httpConnect2(host, port, nullptr, AF_UNSPEC,
                       secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1, timeout,
                       nullptr);
  if (!http_) {
    failure_ = {"cannot connect to " + uri + ": " +
                    (cupsLastErrorString() ? cupsLastErrorString() : "no answer"),
                true};
    return;
  }
  // The bound is in milliseconds for httpConnect2 and in seconds here, e.g. 10000 ms becomes 10.0
  // s.
  httpSetTimeout(http_, timeout / 1000.0, GiveUp, nullptr);
}

Connection::~Connection() {
  if (http_) httpClose(http_);
}

Message Connection::NewRequest(ipp_op_t op) const {
  Message request(ippNewRequest(op));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               UserName().c_str());
  return request;
}

void Connection::RecordLastError(const char* what) {
  const ipp_status_t status = cupsLastError();
  const char* message = cupsLastErrorString();
  // Service-unavailable, internal errors and socket-level messages count as connection failures;
  // any other error status is the printer's own refusal.
  const bool connection =
      status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
      (message && (std::strstr(message, "timed out") || std::strstr(message, "refused") ||
                   std::strstr(message, "reset")));
  failure_ = {std::string(what) + " at " + uri_ + ": " +
                  (message && *message ? message : ippErrorString(status)),
              connection};
}

Message Connection::Do(Message request, const char* what) {
  if (!http_) return nullptr;
  // cupsDoRequest frees the request, answered or not.
  Message response(cupsDoRequest(http_, request.release(), resource_.c_str()));
  // Every status in the successful range passes, so a response with ignored or substituted
  // attributes is still a success.
  if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    RecordLastError(what);
    // Getting no response at all is always a connection failure, even when the message matched
    // none of the words above.
    if (!response) failure_.connection = true;
    return nullptr;
  }
  return response;
}

std::string StringValue(ipp_attribute_t* attribute, int index, std::size_t maxBytes) {
  if (!attribute) return {};
  const char* text = ippGetString(attribute, index, nullptr);
  if (!text) return {};
  // strnlen reads at most maxBytes+1 bytes, which is enough to tell that the text is too long
  // without scanning all of it.
  std::string value(text, strnlen(text, maxBytes + 1));
  if (value.size() > maxBytes) {
    // Cut at a character boundary.
    value.resize(maxBytes);
    // Example: with maxBytes 3, "a€" (bytes E2 82 AC) is cut to "a E2 82"; this loop drops 82, and
    // the next line drops the lead byte E2, leaving "a".
    while (!value.empty() && (static_cast<unsigned char>(value.back()) & 0xC0) == 0x80)
      value.pop_back();
    if (!value.empty() && (static_cast<unsigned char>(value.back()) & 0x80)) value.pop_back();
  }
  return value;
}

}  // namespace platform::ipp
