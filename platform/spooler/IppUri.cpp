/*
 * Reads the IPP wait bound from the environment and checks printer URIs with the CUPS URI parser.
 */
#include "platform/spooler/IppUri.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>

namespace platform {

int IppTimeoutMs() {
  if (const char* text = std::getenv("QUILLOT_IPP_TIMEOUT_MS"); text && *text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a decimal number in range: "5000" gives 5000, while "5s", "20" or
    // "900000" give 10000.
    if (end && *end == 0 && value >= 50 && value <= 600000) return static_cast<int>(value);
  }
  return 10000;
}

bool IsIppUri(const std::string& uri) {
  // The cap keeps the URI within the 1024-byte resource buffer below.
  if (uri.empty() || uri.size() > 1023) return false;
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof(scheme), user, sizeof(user),
                      host, sizeof(host), &port, resource, sizeof(resource)) < HTTP_URI_STATUS_OK)
    return false;
  // Only parse errors are rejected above, so the scheme and a non-empty host are checked here.
  return (std::strcmp(scheme, "ipp") == 0 || std::strcmp(scheme, "ipps") == 0) && host[0] != 0;
}

}  // namespace platform
