// Printer addresses of the IPP back end and the wait bound of its exchanges
// (QUILLOT_IPP_TIMEOUT_MS, 50 ms to 10 min; default 10 s).
#pragma once

#include <string>

namespace platform {

// The wait bound of every IPP exchange, in milliseconds.
int IppTimeoutMs();

// Whether uri is an ipp:// or ipps:// URI with a host (bounded length).
bool IsIppUri(const std::string& uri);

}  // namespace platform
